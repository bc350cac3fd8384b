/*
 * Returns the core API script followed by the seven plug-in scripts, which are listed in
 * alphabetical order, as views of the extern constants declared below.
 */
#include "webview/api_scripts.hpp"

namespace webview {

extern const std::string_view core_api_script_text;

namespace plugins {
extern const std::string_view dialog_api_script;
extern const std::string_view http_api_script;
extern const std::string_view opener_api_script;
extern const std::string_view os_api_script;
extern const std::string_view ota_updater_api_script;
extern const std::string_view process_api_script;
extern const std::string_view updater_api_script;
}  // namespace plugins

std::vector<std::string_view> global_api_scripts() {
  // Copying each string_view copies only its pointer and length, not the script text.
  return {core_api_script_text,         plugins::dialog_api_script,      plugins::http_api_script,
          plugins::opener_api_script,   plugins::os_api_script,          plugins::ota_updater_api_script,
          plugins::process_api_script,  plugins::updater_api_script};
}

}  // namespace webview
