// The share dialog on a real (virtual) display: found among the windows,
// answered by clicking its buttons as a user would.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>

#include "share_dialog.hpp"

namespace webview::gtk {
namespace {

class ShareDialog : public ::testing::Test {
 protected:
  // gtk_init_check returns false without a display, and every test in the suite then fails with
  // "no display".
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void TearDown() override {
    // Nothing a failed test left open may answer into the next one.
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
      if (GTK_IS_DIALOG(w->data)) gtk_widget_destroy(GTK_WIDGET(w->data));
    g_list_free(windows);
    // Because the predicate never holds, this just runs the main loop for 50 ms so the destroyed
    // dialogs' handlers run before the next test.
    pump_until([] { return false; }, std::chrono::milliseconds(50));
  }

  template <class Done>
  static bool pump_until(Done done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      g_main_context_iteration(nullptr, FALSE);
    }
    return true;
  }

  // Returns the last visible dialog among the toplevels, or null. A dialog that was only hidden
  // therefore counts as closed.
  static GtkWidget* open_dialog() {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
      if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) found = GTK_WIDGET(w->data);
    g_list_free(windows);
    return found;
  }

  // The first widget under `root` of `type` for which `match` holds.
  template <class Match>
  static GtkWidget* find(GtkWidget* root, GType type, Match match) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(root, type) && match(root)) return root;
    if (!GTK_IS_CONTAINER(root)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    GtkWidget* found = nullptr;
    // Depth-first search that stops at the first match. g_list_free frees only the list, not the
    // child widgets.
    for (GList* c = children; c && !found; c = c->next) found = find(GTK_WIDGET(c->data), type, match);
    g_list_free(children);
    return found;
  }

  static GtkWidget* button(GtkWidget* dialog, const std::string& label) {
    return find(dialog, GTK_TYPE_BUTTON, [&](GtkWidget* w) {
      const char* text = gtk_button_get_label(GTK_BUTTON(w));
      // Buttons without a label return null here and are skipped.
      return text && label == text;
    });
  }

  // Returns a marker string when there is no text view, so the comparison fails with a readable
  // value. It also checks that the view cannot be edited.
  static std::string shown_text(GtkWidget* dialog) {
    GtkWidget* view = find(dialog, GTK_TYPE_TEXT_VIEW, [](GtkWidget*) { return true; });
    if (!view) return "<no text view>";
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
    std::string out = text;
    g_free(text);
    EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(view)));
    return out;
  }

  static std::string clipboard() {
    // gtk_clipboard_wait_for_text runs a main loop of its own until the text arrives. A null
    // result becomes "<empty>".
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::string out = text ? text : "<empty>";
    g_free(text);
    return out;
  }
};

TEST_F(ShareDialog, CopyPutsTheTextOnTheClipboardAndAnswers) {
  const std::string text = "https://example.com/s/\xc3\xa9t\xc3\xa9\nsecond line";
  int answers = 0;
  show_share_dialog(nullptr, {text, "Share link", {}}, [&] { ++answers; });
  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(pump_until([&] { return (dialog = open_dialog()) != nullptr; }));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Share link");
  EXPECT_EQ(shown_text(dialog), text);
  // Showing the dialog must not count as an answer; only a button or the owner's closing may
  // trigger one.
  EXPECT_EQ(answers, 0) << "answered before the user did anything";

  GtkWidget* copy = button(dialog, "Copy");
  ASSERT_NE(copy, nullptr);
  gtk_button_clicked(GTK_BUTTON(copy));
  ASSERT_TRUE(pump_until([&] { return answers > 0; }));
  EXPECT_EQ(open_dialog(), nullptr);
  EXPECT_EQ(clipboard(), text);
  // Pumping for another 100 ms gives a duplicate answer time to arrive before the count is
  // checked.
  pump_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(answers, 1);
}

TEST_F(ShareDialog, CloseAnswersAndLeavesTheClipboardAlone) {
  // The clipboard is filled first so the test can see that Close leaves it unchanged.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "before", -1);
  int answers = 0;
  show_share_dialog(nullptr, {"not copied", std::nullopt, {}}, [&] { ++answers; });
  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(pump_until([&] { return (dialog = open_dialog()) != nullptr; }));
  // Without a title, the dialog is titled "Share".
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Share");
  GtkWidget* close = button(dialog, "Close");
  ASSERT_NE(close, nullptr);
  gtk_button_clicked(GTK_BUTTON(close));
  ASSERT_TRUE(pump_until([&] { return answers > 0; }));
  EXPECT_EQ(clipboard(), "before");
  EXPECT_EQ(answers, 1);
}

TEST_F(ShareDialog, TheLargestShareableTextIsShownAndCopiedWhole) {
  std::string text;
  while (text.size() < 1024 * 1024 - 16) text += "word wrapped text ";
  text += std::string(1024 * 1024 - text.size(), 'z');  // one long unbroken run at the end
  int answers = 0;
  show_share_dialog(nullptr, {text, std::nullopt, {}}, [&] { ++answers; });
  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(pump_until([&] { return (dialog = open_dialog()) != nullptr; }));
  EXPECT_EQ(shown_text(dialog), text);
  gtk_button_clicked(GTK_BUTTON(button(dialog, "Copy")));
  // The wait is longer here because copying a full megabyte goes through the clipboard.
  ASSERT_TRUE(pump_until([&] { return answers > 0; }, std::chrono::seconds(30)));
  EXPECT_EQ(clipboard(), text);
}

TEST_F(ShareDialog, ClosingTheOwnerWindowAnswersToo) {
  GtkWidget* owner = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(owner);
  int answers = 0;
  show_share_dialog(GTK_WINDOW(owner), {"text", std::nullopt, {}}, [&] { ++answers; });
  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(pump_until([&] { return (dialog = open_dialog()) != nullptr; }));
  // The dialog must belong to the owner window and be modal for it.
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(owner));
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
  gtk_widget_destroy(owner);
  // Destroying the owner must answer the share exactly once, even though no button was clicked.
  ASSERT_TRUE(pump_until([&] { return answers > 0; }));
  EXPECT_EQ(answers, 1);
}

}  // namespace
}  // namespace webview::gtk
