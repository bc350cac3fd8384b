#include "ipc_message.hpp"

#include <gtest/gtest.h>

#include <string>

namespace webview::gtk {
namespace {

std::string nested_args(std::size_t depth) {
  return R"({"cmd":"echo","callback":4,"args":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

TEST(PageMessage, WellFormedCallsCarryTheirParts) {
  auto message = parse_page_message(R"({"cmd":"share_available","callback":12,"args":{"a":[1,"é"]}})");
  auto* call = std::get_if<PageCall>(&message);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->callback, 12u);
  EXPECT_EQ(call->command, "share_available");
  EXPECT_EQ(call->args, Json::parse(R"({"a":[1,"é"]})"));

  // Without arguments the call carries null, which the core reads as {}.
  auto bare = parse_page_message(R"({"cmd":"x","callback":1})");
  ASSERT_TRUE(std::holds_alternative<PageCall>(bare));
  EXPECT_TRUE(std::get<PageCall>(bare).args.is_null());
}

TEST(PageMessage, MessagesWithoutAUsableCallbackAreDropped) {
  const std::string cases[] = {
      "not json",
      "",
      "[1,2]",
      R"("text")",
      R"({"cmd":"echo"})",
      R"({"cmd":"echo","callback":"7"})",
      R"({"cmd":"echo","callback":-1})",
      R"({"cmd":"echo","callback":1.5})",
      R"({"cmd":"echo","callback":9007199254740992})",  // 2^53 is past what a page can name exactly
      R"({"cmd":"echo","callback":3,)",                 // cut short
  };
  for (const auto& text : cases)
    EXPECT_TRUE(std::holds_alternative<Dropped>(parse_page_message(text))) << text;
}

TEST(PageMessage, CallsThatCannotRunAreAnsweredWithAnError) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {R"({"callback":5})", "the message names no command"},
      {R"({"callback":5,"cmd":42})", "the message names no command"},
      {R"({"callback":5,"cmd":null,"args":{}})", "the message names no command"},
      {nested_args(kMaxMessageDepth + 10), "the message is nested too deeply"},
  };
  for (const auto& c : cases) {
    auto message = parse_page_message(c.text);
    auto* bad = std::get_if<BadCall>(&message);
    ASSERT_NE(bad, nullptr) << c.text.substr(0, 60);
    EXPECT_EQ(bad->error, c.error);
    EXPECT_NE(bad->callback, 0u);
  }
  // Nesting short of the limit is an ordinary call.
  EXPECT_TRUE(std::holds_alternative<PageCall>(parse_page_message(nested_args(kMaxMessageDepth - 2))));
}

// Half a surrogate pair is what JSON.stringify writes for an emoji cut in
// two; the call still reaches its command, the half read as U+FFFD.
TEST(PageMessage, LoneSurrogatesAndBytesThatAreNotUtf8ReadAsReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string text;
    std::string command;
    Json args;
  };
  const Case cases[] = {
      {R"({"cmd":"share_available","callback":7,"args":{"s":"\ud800"}})", "share_available", {{"s", fffd}}},
      {R"({"cmd":"\ud800share_available","callback":7,"args":{}})", fffd + "share_available", Json::object()},
      {R"({"cmd":"echo","callback":7,"args":{"s":"a\uDC00b\uD83D"}})", "echo", {{"s", "a" + fffd + "b" + fffd}}},
      // A high half followed by a whole pair: only the first is lone.
      {R"({"cmd":"echo","callback":7,"args":["\ud83d\ud83d\ude00"]})", "echo", {fffd + "\xF0\x9F\x98\x80"}},
      // An escaped backslash before "u" is not an escape of its own.
      {R"({"cmd":"echo","callback":7,"args":["\\ud800\ud800"]})", "echo", {"\\ud800" + fffd}},
      // A key may be cut too; and raw bytes that are not UTF-8 (here the
      // CESU-8 form of a lone surrogate) read the same way.
      {R"({"cmd":"echo","callback":7,"args":{"\udfff":1}})", "echo", {{fffd, 1}}},
      {"{\"cmd\":\"echo\",\"callback\":7,\"args\":[\"\xED\xA0\x80\xFF\"]}", "echo", {fffd + fffd + fffd + fffd}},
  };
  for (const auto& c : cases) {
    auto message = parse_page_message(c.text);
    auto* call = std::get_if<PageCall>(&message);
    ASSERT_NE(call, nullptr) << c.text;
    EXPECT_EQ(call->callback, 7u) << c.text;
    EXPECT_EQ(call->command, c.command) << c.text;
    EXPECT_EQ(call->args, c.args) << c.text;
  }
  // A pair stays the character it encodes.
  auto paired = parse_page_message(R"({"cmd":"echo","callback":7,"args":["\ud83d\ude00"]})");
  ASSERT_TRUE(std::holds_alternative<PageCall>(paired));
  EXPECT_EQ(std::get<PageCall>(paired).args, Json::array({"\xF0\x9F\x98\x80"}));
  // Replacing them cannot make a message of text that is no JSON at all.
  EXPECT_TRUE(std::holds_alternative<Dropped>(parse_page_message(R"({"cmd":"\ud800","callback":7,)")));
}

TEST(PageMessage, OversizedMessagesAreDroppedUnread) {
  const std::string text = R"({"cmd":"echo","callback":1,"args":{"t":")" + std::string(200, 'x') + "\"}}";
  EXPECT_TRUE(std::holds_alternative<PageCall>(parse_page_message(text, text.size())));
  EXPECT_TRUE(std::holds_alternative<Dropped>(parse_page_message(text, text.size() - 1)));
}

TEST(ReplyScript, EmbedsAnyValueAsAsciiJson) {
  // Line and paragraph separators, quotes, a closing tag and invalid UTF-8
  // must not break out of the expression or make the dump throw.
  const Json value = {{"text", "</script>\u2028\u2029'\"\\ \xC3\xA9 \xF0\x9F\x98\x80"}, {"bad", "\xFF\xFE"}};
  const std::string script = reply_script(77, true, value);
  EXPECT_TRUE(script.starts_with("window.__WEBVIEW_IPC__.resolve(77, true, "));
  EXPECT_TRUE(script.ends_with(");"));
  for (unsigned char c : script) EXPECT_LT(c, 0x80) << script;
  const std::string json = script.substr(41, script.size() - 43);
  const Json back = Json::parse(json);
  EXPECT_EQ(back["text"], value["text"]);
  EXPECT_EQ(back["bad"], "\xEF\xBF\xBD\xEF\xBF\xBD");

  EXPECT_EQ(reply_script(3, false, Json("Command x not found")),
            R"(window.__WEBVIEW_IPC__.resolve(3, false, "Command x not found");)");
}

}  // namespace
}  // namespace webview::gtk
