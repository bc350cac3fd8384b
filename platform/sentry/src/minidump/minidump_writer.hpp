#pragma once
#include <string>

#include "process_snapshot.hpp"

namespace sentry::minidump {

// The snapshot as a minidump file: system info, threads with their contexts
// and stacks, modules with build ids, the exception, the memory list and the
// process's maps and status.
std::string minidump_bytes(const ProcessSnapshot& snapshot);

}  // namespace sentry::minidump
