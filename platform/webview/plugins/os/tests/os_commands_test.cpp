/*
 * Tests the os plug-in's commands through a headless app. With no os grant, the command authority
 * refuses every command. With all of them granted, each command answers the fact that
 * read_os_facts gives under its page name.
 */
#include <gtest/gtest.h>

#include "os_facts.hpp"
#include "webview/modules.hpp"
#include "webview/plugins/os.hpp"
#include "webview/testing/app.hpp"

namespace webview::testing {
namespace {

// Kept in the same order as fact_of in the second test, entry by entry.
constexpr const char* kCommands[] = {"platform", "arch",          "version", "family",
                                     "os_type",  "exe_extension", "locale",  "hostname"};

// Adds the os plug-in to the builder and starts the app with only the given authority.
std::unique_ptr<headless::RunningApp> start_with(Builder& builder, acl::CommandAuthority authority) {
  builder.plugin(plugins::os_plugin());
  auto context = small_context();
  context.command_authority = std::move(authority);
  return start(builder, std::move(context));
}

TEST(OsCommands, NoneIsGrantedSoEachIsRefusedByTheAuthority) {
  Builder builder{modules::builtin_plugins()};
  // Another plug-in's grant, as in the shipped table: nothing of "os".
  auto app = start_with(builder, granting({"plugin:dialog|message"}));
  for (const char* command : kCommands) {
    const std::string name = std::string("plugin:os|") + command;
    auto reply = app->backend().invoke_and_wait({name});
    EXPECT_FALSE(reply.ok) << name;
    // The refusal text names the full command.
    EXPECT_EQ(reply.value, Json("Command " + name + " not allowed by ACL"));
  }
}

TEST(OsCommands, AGrantWouldAnswerTheSameFactsAsThePageScript) {
  std::vector<std::string> all;
  for (const char* command : kCommands) all.push_back(std::string("plugin:os|") + command);
  Builder builder{modules::builtin_plugins()};
  auto app = start_with(builder, granting(all));
  // Read again here. The plug-in read its facts at start-up in the same process, so both come from
  // the same environment and host.
  const Json facts = plugins::os::read_os_facts();
  const char* fact_of[] = {"platform", "arch", "version", "family", "type", "exeExtension", "locale", "hostname"};
  // os_type answers "type" and exe_extension answers "exeExtension", the names the page script
  // uses.
  for (std::size_t i = 0; i < std::size(kCommands); ++i) {
    auto reply = app->backend().invoke_and_wait({std::string("plugin:os|") + kCommands[i]});
    EXPECT_TRUE(reply.ok) << kCommands[i];
    EXPECT_EQ(reply.value, facts[fact_of[i]]) << kCommands[i];
  }
}

}  // namespace
}  // namespace webview::testing
