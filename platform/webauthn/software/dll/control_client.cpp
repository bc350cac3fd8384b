// The software authenticator's control for a Windows test program: the same
// interface as in process, served by the control exports of the webauthn.dll
// that the program's loader took from the system folder.
#include <algorithm>
#include <stdexcept>

#include "control.hpp"
#include "system/system_library.hpp"

namespace webauthn::software {
namespace {

// Loaded the same way as the product's loader does, so it is the same module.
const sys::SystemLibrary& library() {
  static const std::unique_ptr<sys::SystemLibrary> kept = [] {
    auto loaded = sys::load_system_library("webauthn.dll");
    if (!loaded) throw std::runtime_error("software authenticator control: " + loaded.error());
    return std::move(*loaded);
  }();
  return *kept;
}

template <class Fn>
Fn control(const char* name) {
  auto* function = reinterpret_cast<Fn>(library().find_symbol(name));
  if (function == nullptr) throw std::runtime_error(std::string("webauthn.dll has no ") + name);
  return function;
}

// The observers live here; the DLL holds a plain function that calls them.
// Each call runs a copy, as in process: an observer may replace itself, and
// replacing the one that runs would destroy its captures under it.
template <class Call>
std::function<void(const Call&)>& observer_of() {
  static std::function<void(const Call&)> o;
  return o;
}

template <class Call, class ObserveFn>
void observe(const char* name, std::function<void(const Call&)> function) {
  observer_of<Call>() = std::move(function);
  auto install = control<ObserveFn>(name);
  if (!observer_of<Call>()) return install(nullptr, nullptr);
  install(
      [](const Call* call, void*) {
        const auto running = observer_of<Call>();
        if (running) running(*call);
      },
      nullptr);
}

}  // namespace

void configure(const Settings& settings) { control<dll::ConfigureFn>(dll::kConfigure)(&settings); }

void reset() {
  control<dll::ResetFn>(dll::kReset)();
  observer_of<MakeCredentialCall>() = nullptr;
  observer_of<GetAssertionCall>() = nullptr;
}

Counters counters() {
  Counters out;
  control<dll::CountersFn>(dll::kCounters)(&out);
  return out;
}

void observe_make_credential(std::function<void(const MakeCredentialCall&)> observer) {
  observe<MakeCredentialCall, dll::ObserveMakeCredentialFn>(dll::kObserveMakeCredential, std::move(observer));
}

void observe_get_assertion(std::function<void(const GetAssertionCall&)> observer) {
  observe<GetAssertionCall, dll::ObserveGetAssertionFn>(dll::kObserveGetAssertion, std::move(observer));
}

std::vector<PluginCall> plugin_calls() {
  auto read = control<dll::PluginCallsFn>(dll::kPluginCalls);
  std::vector<PluginCall> calls(read(nullptr, 0));
  calls.resize(std::min<std::size_t>(calls.size(), read(calls.data(), static_cast<DWORD>(calls.size()))));
  return calls;
}

std::vector<std::uint8_t> credential_secret(const std::vector<std::uint8_t>& credential_id) {
  auto read = control<dll::CredentialSecretFn>(dll::kCredentialSecret);
  const auto id_size = static_cast<DWORD>(credential_id.size());
  std::vector<std::uint8_t> secret(read(credential_id.data(), id_size, nullptr, 0));
  read(credential_id.data(), id_size, secret.data(), static_cast<DWORD>(secret.size()));
  return secret;
}

}  // namespace webauthn::software
