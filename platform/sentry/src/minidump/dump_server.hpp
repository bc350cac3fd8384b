#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "sentry/client.hpp"

namespace sentry::minidump {

// Serves the process that launched this one: writes a minidump when it
// crashes and sends it with the client. Ends this process with status 0 once
// the application is gone; returns only the reason it could not start.
std::string run_dump_server(const std::shared_ptr<Client>& client, std::string_view socket_name);

}  // namespace sentry::minidump
