#pragma once
#include <nlohmann/json.hpp>

namespace sentry {

// The ELF images loaded in this process as debug_meta images.
nlohmann::json loaded_module_images();

}  // namespace sentry
