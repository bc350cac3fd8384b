/*
 * Builds a CommandAuthority that covers the edge cases of writing the table out and rebuilding it.
 * These include scope ids that are absent, 7 or the uint64 maximum, a denied command, global
 * scopes, the gating flag set, and scope values of every JSON kind with extreme numbers and
 * control characters.
 */
#include "emit_fixture.hpp"

#include <limits>
#include <string>

namespace tessavondri::testing {

webview::acl::CommandAuthority fixture_authority() {
  using webview::Json;
  using namespace webview::acl;
  using namespace std::string_literals;
  // value() throws if a pattern fails to compile, so a bad pattern text stops the fixture
  // outright.
  const auto glob = [](const char* text) { return Pattern::compile(text).value(); };
  CommandAuthority authority;
  authority.allowed_commands["plugin:a|one"] = {
      {std::nullopt, {glob("main"), glob("tool-*")}, {glob("panel[0-9]")}, ExecutionContext::local()},
      {std::uint64_t{7}, {glob("main")}, {}, ExecutionContext{glob("https://app.example/*")}}};
  // The s suffix makes a std::string that keeps the bytes after the embedded NUL; a plain literal
  // would end the key there.
  authority.allowed_commands["plugin:b|quote\"back\\slash\nnew\0nul"s] = {
      {std::numeric_limits<std::uint64_t>::max(), {glob("w\xc3\xa9")}, {}, ExecutionContext::local()}};
  authority.denied_commands["plugin:a|two"] = {{std::nullopt, {glob("*")}, {}, ExecutionContext::local()}};

  Json awkward = Json::object();
  awkward["null"] = nullptr;
  awkward["flags"] = Json::array({true, false});
  awkward["numbers"] = Json::array({0, -1, std::numeric_limits<std::int64_t>::min(),
                                    std::numeric_limits<std::uint64_t>::max(), 0.1, -2.5e-300, 1e21});
  awkward["empty"] = Json::object({{"list", Json::array()}, {"object", Json::object()}, {"text", ""}});
  awkward["text"] = "\"q\" \\ \t\x01 \xe2\x9c\x93 \0 after a NUL"s;
  authority.command_scopes[7] = {{Json{{"url", "sms:*"}}, awkward}, {Json{{"url", "sms:blocked*"}}}};
  authority.command_scopes[std::numeric_limits<std::uint64_t>::max()] = {};
  authority.global_scopes["a"] = {{Json{{"url", "https://*"}}}, {}};
  authority.app_commands_gated = true;
  return authority;
}

}  // namespace tessavondri::testing
