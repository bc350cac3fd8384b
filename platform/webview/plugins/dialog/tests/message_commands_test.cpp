/*
 * Tests the dialog plug-in's message, ask and confirm commands through the DialogApp fixture. Each
 * call() leaves a dialog with the fixture's backend, and answer_message then settles the dialogs
 * in the order they were shown, which completes the pending reply. The cases check how arguments
 * map to buttons, labels and kind, which arguments are refused before any dialog opens, that the
 * size bound is inclusive, and that a waiting dialog does not block later calls.
 */
#include <gtest/gtest.h>

#include "dialog_app.hpp"
#include "webview/dialog.hpp"

namespace webview::testing {
namespace {

using Message = DialogApp;

// The byte bound the tests probe from both sides: exactly this many must show whole, and one more
// must be refused, which is why the errors below name 65537.
constexpr std::size_t kShownLimit = 65536;

// One table row: the command and its arguments, what the backend should be asked to show, the
// answer the test gives, and the JSON the page should then get back.
struct Shown {
  const char* command;
  Json args;
  MessageButtons buttons;
  std::optional<std::string> ok_label;
  std::optional<std::string> cancel_label;
  MessageKind kind;
  MessageAnswer answer;
  Json reply;
};

// The rows trace the mapping. An okLabel on message gives OkCustom. Either label on ask switches
// it to OkCancelCustom and fills the other label with "Yes" or "No". A cancelLabel alone on
// confirm leaves ok_label empty. message replies null even to Cancel.
TEST_F(Message, EachCommandShowsItsButtonsAndAnswersAsThePageExpects) {
  const Shown cases[] = {
      {"message", {{"message", "Saved"}}, MessageButtons::Ok, {}, {}, MessageKind::Info, MessageAnswer::Ok, nullptr},
      {"message", {{"message", "Saved"}, {"kind", "warning"}, {"okLabel", "Got it"}}, MessageButtons::OkCustom,
       "Got it", {}, MessageKind::Warning, MessageAnswer::Cancel, nullptr},
      {"ask", {{"message", "Delete?"}}, MessageButtons::YesNo, {}, {}, MessageKind::Info, MessageAnswer::Yes, true},
      {"ask", {{"message", "Delete?"}}, MessageButtons::YesNo, {}, {}, MessageKind::Info, MessageAnswer::No, false},
      {"ask", {{"message", "Delete?"}, {"yesLabel", "Delete"}}, MessageButtons::OkCancelCustom, "Delete", "No",
       MessageKind::Info, MessageAnswer::Ok, true},
      {"ask", {{"message", "Delete?"}, {"noLabel", "Keep"}}, MessageButtons::OkCancelCustom, "Yes", "Keep",
       MessageKind::Info, MessageAnswer::Cancel, false},
      {"confirm", {{"message", "Go on?"}}, MessageButtons::OkCancel, {}, {}, MessageKind::Info, MessageAnswer::Ok, true},
      {"confirm", {{"message", "Go on?"}}, MessageButtons::OkCancel, {}, {}, MessageKind::Info, MessageAnswer::Cancel,
       false},
      {"confirm", {{"message", "Go on?"}, {"kind", "error"}, {"cancelLabel", "Stop"}}, MessageButtons::OkCancelCustom,
       {}, "Stop", MessageKind::Error, MessageAnswer::Ok, true},
  };
  for (const Shown& c : cases) {
    // The answer prints as its enum's integer, so a failing row can be told apart from its twin
    // with the other answer.
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump() + " answered " + std::to_string(int(c.answer)));
    Json args = c.args;
    // title is added after the table, so each row states only what differs.
    args["title"] = "Notes";
    auto reply = call(c.command, args);
    expect_open_dialogs(1);
    auto shown = backend().pending_messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, c.args["message"].get<std::string>());
    EXPECT_EQ(shown[0].title, "Notes");
    EXPECT_EQ(shown[0].buttons, c.buttons);
    EXPECT_EQ(shown[0].ok_label, c.ok_label);
    EXPECT_EQ(shown[0].cancel_label, c.cancel_label);
    EXPECT_EQ(shown[0].kind, c.kind);
    EXPECT_EQ(shown[0].parent, "main");
    // Answering is what settles the reply, so it has to come before reply.get().
    ASSERT_TRUE(backend().answer_message(c.answer));
    auto answer = reply.get();
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, c.reply);
  }
}

// Refusals arrive in the reply itself, with ok false and the error text as the value. Kind is
// matched case-sensitively, so "Info" fails, and the size bound covers message, title and labels
// alike.
TEST_F(Message, BadArgumentsAreRejectedWithoutADialog) {
  const std::string huge(kShownLimit + 1, 'x');
  const struct {
    const char* command;
    Json args;
    std::string error;
  } cases[] = {
      {"message", Json::object(), "command plugin:dialog|message is missing its argument `message`"},
      {"ask", {{"message", 3}}, "command plugin:dialog|ask received an invalid argument `message`: expected a string"},
      {"confirm", {{"message", "x"}, {"kind", "fatal"}},
       R"(command plugin:dialog|confirm received an invalid argument `kind`: expected "info", "warning" or "error")"},
      {"confirm", {{"message", "x"}, {"kind", "Info"}},
       R"(command plugin:dialog|confirm received an invalid argument `kind`: expected "info", "warning" or "error")"},
      {"confirm", {{"message", "x"}, {"okLabel", true}},
       "command plugin:dialog|confirm received an invalid argument `okLabel`: expected a string"},
      {"message", {{"message", huge}},
       "command plugin:dialog|message received an argument `message` of 65537 bytes; a dialog shows at most 65536"},
      {"ask", {{"message", "x"}, {"title", huge}},
       "command plugin:dialog|ask received an argument `title` of 65537 bytes; a dialog shows at most 65536"},
      {"ask", {{"message", "x"}, {"noLabel", huge}},
       "command plugin:dialog|ask received an argument `noLabel` of 65537 bytes; a dialog shows at most 65536"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto reply = call(c.command, c.args).get();
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, Json(c.error));
  }
  // No row may have left a dialog behind.
  EXPECT_TRUE(backend().pending_messages().empty());
}

TEST_F(Message, TheLongestShownTextIsShownWhole) {
  const std::string longest(kShownLimit, 'y');
  auto reply = call("message", {{"message", longest}});
  expect_open_dialogs(1);
  EXPECT_EQ(backend().pending_messages().at(0).message, longest);
  backend().answer_message(MessageAnswer::Ok);
  EXPECT_TRUE(reply.get().ok);
}

// Answers go to dialogs in the order they were shown: Cancel settles the confirm to false, and Yes
// settles the ask to true.
TEST_F(Message, AnOpenDialogLeavesTheLoopFreeForOtherCalls) {
  auto first = call("confirm", {{"message", "first"}});
  expect_open_dialogs(1);
  // A second call while the first dialog waits: the handler did not hold the
  // loop, so this one reaches the backend too.
  auto second = call("ask", {{"message", "second"}});
  expect_open_dialogs(2);
  auto shown = backend().pending_messages();
  EXPECT_EQ(shown.at(0).message, "first");
  EXPECT_EQ(shown.at(1).message, "second");
  backend().answer_message(MessageAnswer::Cancel);
  backend().answer_message(MessageAnswer::Yes);
  EXPECT_EQ(first.get().value, Json(false));
  EXPECT_EQ(second.get().value, Json(true));
}

}  // namespace
}  // namespace webview::testing
