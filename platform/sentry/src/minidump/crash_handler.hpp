#pragma once
// The application's handler for native crashes. It hands the crashing
// thread's context to the dump server and then lets the process die of the
// signal as it would have. Everything it does in the signal is
// async-signal-safe.
#include <sys/types.h>

#include <expected>
#include <string>

#include "protocol.hpp"

namespace sentry::minidump::crash_handler {

// Handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and SIGTRAP, run on
// an alternate stack of the calling thread so a stack overflow is caught too.
std::expected<void, std::string> install();
// Puts the previous handlers back.
void uninstall();

// Crashes go to the server behind this connection from now on.
void arm(int connection, pid_t server);
// Crashes are no longer handed off; returns the connection that was armed, or -1.
int disarm();

// The session a crash from now on reports as crashed. Not for the signal
// context; the handler only reads it.
void publish_session(const SessionState& session);

}  // namespace sentry::minidump::crash_handler
