#pragma once
#include <nlohmann/json.hpp>

namespace sentry {

// The device and operating-system contexts of this machine.
nlohmann::json device_and_os_contexts();

}  // namespace sentry
