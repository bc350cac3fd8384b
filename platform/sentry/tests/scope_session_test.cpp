/*
 * Checks that a Scope keeps a bounded breadcrumb list, newest last, and merges tags and extras
 * into an event without overriding the event's own values. Also checks that a Session's updates
 * track errors and that the session ends exactly once, as crashed or exited.
 */
#include <gtest/gtest.h>

#include "sentry/scope.hpp"
#include "session.hpp"

namespace {

TEST(Scope, KeepsOnlyTheNewestBreadcrumbs) {
  sentry::Scope scope(3);
  // With capacity 3 and crumbs 0 to 4 added, crumbs 0 and 1 are dropped and the rest stay oldest
  // first.
  for (int i = 0; i < 5; ++i) scope.add_breadcrumb({"test", "crumb " + std::to_string(i), sentry::Level::info});
  nlohmann::json event = nlohmann::json::object();
  scope.apply_to(event);
  const auto& values = event["breadcrumbs"]["values"];
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0]["message"], "crumb 2");
  EXPECT_EQ(values[2]["message"], "crumb 4");
}

TEST(Scope, ValuesOfTheEventWinOverTheScope) {
  sentry::Scope scope(10);
  scope.set_tag("shared", "scope");
  scope.set_tag("only.scope", "yes");
  scope.set_extra("event.process", "crash-reporter");
  nlohmann::json event = {{"tags", {{"shared", "event"}}}};
  scope.apply_to(event);
  EXPECT_EQ(event["tags"]["shared"], "event");
  EXPECT_EQ(event["tags"]["only.scope"], "yes");
  EXPECT_EQ(event["extra"]["event.process"], "crash-reporter");
  // No breadcrumbs were added, so apply_to adds no breadcrumbs key at all.
  EXPECT_FALSE(event.contains("breadcrumbs"));
}

nlohmann::json unhandled() {
  return {{"level", "fatal"},
          {"exception", {{"values", {{{"type", "E"}, {"mechanism", {{"type", "panic"}, {"handled", false}}}}}}}}};
}

TEST(Session, CountsErrorsAndEndsOnce) {
  sentry::Session session("r@1", "production");
  const auto first = session.take_update();
  EXPECT_TRUE(first["init"]);
  EXPECT_EQ(first["status"], "ok");
  EXPECT_EQ(first["attrs"]["release"], "r@1");

  // record returns false for info and warning events and true for the error-level one, which
  // brings errors to 1.
  EXPECT_FALSE(session.record({{"level", "info"}}));
  EXPECT_FALSE(session.record({{"level", "warning"}}));
  EXPECT_TRUE(session.record({{"level", "error"}}));
  const auto second = session.take_update();
  EXPECT_FALSE(second["init"]);
  EXPECT_EQ(second["errors"], 1);
  EXPECT_EQ(second["sid"], first["sid"]);

  EXPECT_TRUE(session.end());
  EXPECT_EQ(session.take_update()["status"], "exited");
  // A second end, and any record after the first end, return false.
  EXPECT_FALSE(session.end());
  EXPECT_FALSE(session.record({{"level", "error"}}));
}

TEST(Session, AnUnhandledErrorEndsItAsCrashed) {
  sentry::Session session("r@1", "production");
  session.take_update();
  // The fatal event with handled false both counts as an error and marks the session crashed.
  EXPECT_TRUE(session.record(unhandled()));
  const auto update = session.take_update();
  EXPECT_EQ(update["status"], "crashed");
  EXPECT_EQ(update["errors"], 1);
  // Shutting down afterwards must not turn the crash into a clean exit.
  EXPECT_FALSE(session.end());
}

}  // namespace
