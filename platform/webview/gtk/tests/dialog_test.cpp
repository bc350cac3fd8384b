// Native dialogs: what they show, and the answers that come back to a
// thread waiting for them while the loop goes on.
#include <filesystem>
#include <thread>

#include "webview/gtk/testing/gtk_lookup.hpp"
#include "webview/gtk/testing/gui_harness.hpp"
#include "system/testing/temp_dir.hpp"
#include "webview/dialog.hpp"

namespace webview::gtk::testing {
namespace {

using Act = std::function<void(GtkWindow*)>;

// Runs `act` on the main thread as soon as a dialog of `type` is shown.
void when_shown(GType type, Act act) {
  // Polling state for one wait, allocated on the heap because it must outlive this call; the
  // timeout callback owns it and deletes it when it stops.
  struct Wait {
    GType type;
    Act act;
    int tries = 0;
  };
  // g_timeout_add attaches to the default main context, so this can be called from the driver
  // thread while the callback still runs in the loop.
  g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto* wait = static_cast<Wait*>(data);
        GtkWindow* dialog = find_toplevel(wait->type);
        // Keeps polling while no dialog is found, up to 250 tries at 20 ms each (about five
        // seconds), before the case is failed.
        if (!dialog && ++wait->tries < 250) return G_SOURCE_CONTINUE;
        if (dialog) wait->act(dialog);
        else ADD_FAILURE() << "no dialog was shown";
        // Freed on both the found and the failed path, because returning G_SOURCE_REMOVE means the
        // callback is never called again.
        delete wait;
        return G_SOURCE_REMOVE;
      },
      new Wait{type, std::move(act)});
}

// Gives "(none)" when the dialog has no button for the response, so a case can expect a button to
// be absent, and "(no label)" when the button's child is not a plain label.
std::string button_text(GtkWindow* dialog, GtkResponseType response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
  if (!button) return "(none)";
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(button));
  return GTK_IS_LABEL(label) ? gtk_label_get_text(GTK_LABEL(label)) : "(no label)";
}

// One scripted dialog: the options to show it with, how it is dismissed, the answer expected back,
// the label expected for each listed response, and the message type expected.
struct MessageCase {
  MessageDialogOptions options;
  GtkResponseType response;  // GTK_RESPONSE_DELETE_EVENT: closed without a button
  MessageAnswer answer;
  std::map<GtkResponseType, std::string> buttons;
  GtkMessageType type;
};

// Filled in two places: the dialog's contents by the main-thread callback, and `answer` by the
// driver thread; it is read only after the driver is joined.
struct MessageSeen {
  std::string text, title;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  std::map<GtkResponseType, std::string> buttons;
  bool owned_by_main = false;
  std::optional<MessageAnswer> answer;
};

// Every case shares the message "Saved.", which the checks below expect on every dialog.
MessageDialogOptions message(MessageButtons buttons, MessageKind kind = MessageKind::Info) {
  MessageDialogOptions options;
  options.message = "Saved.";
  options.buttons = buttons;
  options.kind = kind;
  return options;
}

TEST(Dialogs, MessageDialogsShowTheirKindAndButtonsAndAnswerOnce) {
  std::vector<MessageCase> cases;
  {
    auto o = message(MessageButtons::Ok);
    o.title = "Heads up";
    o.parent = "main";
    // The only case with a title; every other case expects an empty title through value_or("").
    cases.push_back({o, GTK_RESPONSE_OK, MessageAnswer::Ok, {{GTK_RESPONSE_OK, "OK"}}, GTK_MESSAGE_INFO});
  }
  cases.push_back({message(MessageButtons::OkCancel, MessageKind::Warning), GTK_RESPONSE_CANCEL, MessageAnswer::Cancel,
                   {{GTK_RESPONSE_OK, "OK"}, {GTK_RESPONSE_CANCEL, "Cancel"}}, GTK_MESSAGE_WARNING});
  // Closing without a button maps to Cancel for OkCancel here, to No for YesNo below, and to Ok
  // for OkCustom.
  cases.push_back({message(MessageButtons::OkCancel), GTK_RESPONSE_DELETE_EVENT, MessageAnswer::Cancel,
                   {{GTK_RESPONSE_OK, "OK"}, {GTK_RESPONSE_CANCEL, "Cancel"}}, GTK_MESSAGE_INFO});
  cases.push_back({message(MessageButtons::YesNo, MessageKind::Error), GTK_RESPONSE_YES, MessageAnswer::Yes,
                   {{GTK_RESPONSE_YES, "Yes"}, {GTK_RESPONSE_NO, "No"}}, GTK_MESSAGE_ERROR});
  cases.push_back({message(MessageButtons::YesNo), GTK_RESPONSE_DELETE_EVENT, MessageAnswer::No,
                   {{GTK_RESPONSE_YES, "Yes"}, {GTK_RESPONSE_NO, "No"}}, GTK_MESSAGE_INFO});
  {
    auto o = message(MessageButtons::OkCancelCustom);
    // The expected label keeps the underscore, so the button must show it literally rather than
    // read it as a mnemonic marker, which gtk_label_get_text would drop.
    o.ok_label = "Save_as";
    o.cancel_label = "Don't";
    cases.push_back({o, GTK_RESPONSE_OK, MessageAnswer::Ok,
                     {{GTK_RESPONSE_OK, "Save_as"}, {GTK_RESPONSE_CANCEL, "Don't"}}, GTK_MESSAGE_INFO});
  }
  {
    auto o = message(MessageButtons::OkCustom);
    o.ok_label = "Got it";
    // "(none)" for Cancel asserts that an OkCustom dialog has no Cancel button at all.
    cases.push_back({o, GTK_RESPONSE_DELETE_EVENT, MessageAnswer::Ok,
                     {{GTK_RESPONSE_OK, "Got it"}, {GTK_RESPONSE_CANCEL, "(none)"}}, GTK_MESSAGE_INFO});
  }
  // Last: the owner goes away and takes its dialog along; that is a close.
  {
    auto o = message(MessageButtons::OkCancel);
    o.parent = "main";
    // Response 0 is the marker the callback reads as "destroy the owner window" instead of
    // answering the dialog.
    cases.push_back({o, GtkResponseType(0), MessageAnswer::Cancel,
                     {{GTK_RESPONSE_OK, "OK"}, {GTK_RESPONSE_CANCEL, "Cancel"}}, GTK_MESSAGE_INFO});
  }

  Harness app(start_page("<!doctype html>"));
  // Sized up front so each callback writes its own element and nothing reallocates while the two
  // threads use the vector.
  std::vector<MessageSeen> seen(cases.size());
  std::thread driver;
  // Dialogs are driven from a separate thread because show_message blocks its caller until the
  // dialog is answered.
  app.builder.setup([&](AppHandle handle) -> std::expected<void, std::string> {
    driver = std::thread([&, handle] {
      for (std::size_t i = 0; i < cases.size(); ++i) {
        // The watcher is registered before show_message, which blocks; the watcher then polls
        // until the dialog appears.
        when_shown(GTK_TYPE_MESSAGE_DIALOG, [&, i](GtkWindow* dialog) {
          MessageSeen& s = seen[i];
          gchar* text = nullptr;
          // The "text" property comes back as a new string, freed below, while "message-type" is
          // written straight into s.type.
          g_object_get(dialog, "text", &text, "message-type", &s.type, nullptr);
          s.text = text ? text : "";
          g_free(text);
          s.title = gtk_window_get_title(dialog) ? gtk_window_get_title(dialog) : "";
          // Only the responses the case lists are looked up; their labels, "(none)" included, are
          // compared as a whole map later.
          for (auto response : {GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL, GTK_RESPONSE_YES, GTK_RESPONSE_NO})
            if (cases[i].buttons.contains(response)) s.buttons[response] = button_text(dialog, response);
          GtkWindow* owner = gtk_window_get_transient_for(dialog);
          // The dialog counts as owned only if it is transient for the main window titled "Webview
          // App".
          s.owned_by_main = owner && owner == find_toplevel(GTK_TYPE_WINDOW, "Webview App");
          // Destroying the owner ends the last case and, being the only window, ends the loop; a
          // delete event closes the dialog as the window's close control would, and any other
          // response presses that button.
          if (cases[i].response == GtkResponseType(0)) gtk_widget_destroy(GTK_WIDGET(owner));
          else if (cases[i].response == GTK_RESPONSE_DELETE_EVENT) gtk_window_close(dialog);
          else gtk_dialog_response(GTK_DIALOG(dialog), cases[i].response);
        });
        auto answer = handle.show_message(cases[i].options);
        // On an error the answer stays empty, so the answer check below fails as well.
        if (answer) seen[i].answer = *answer;
        else ADD_FAILURE() << answer.error();
      }
    });
    return {};
  });
  // The last case closes the only window, which ends the loop.
  EXPECT_EQ(app.run(), 0);
  // The driver can only finish after its last show_message returns, which happens when the owner's
  // destruction closes that dialog.
  driver.join();

  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    EXPECT_EQ(seen[i].text, "Saved.");
    EXPECT_EQ(seen[i].title, cases[i].options.title.value_or(""));
    EXPECT_EQ(seen[i].type, cases[i].type);
    EXPECT_EQ(seen[i].buttons, cases[i].buttons);
    // A case expects an owner exactly when its options name a parent.
    EXPECT_EQ(seen[i].owned_by_main, cases[i].options.parent.has_value());
    EXPECT_EQ(seen[i].answer, cases[i].answer);
  }
}

// Presses the dialog's button the way a user would, again while the dialog
// stays up: a file chooser ignores its buttons until its folder is loaded.
void press_until_answered(GtkWindow* dialog, GtkResponseType response) {
  // Per-dialog click state; it is deleted by the timeout callback once clicking stops.
  struct Press {
    GtkWindow* dialog;
    GtkResponseType response;
    int tries = 0;
  };
  // The reference keeps the dialog object valid across the timeouts even after it is answered and
  // destroyed; it is dropped below.
  g_object_ref(dialog);
  g_timeout_add(
      100,
      [](gpointer data) -> gboolean {
        auto* press = static_cast<Press*>(data);
        // Clicks every 100 ms for up to 100 tries (about ten seconds) and stops once the dialog is
        // hidden, which is taken to mean it was answered.
        if (gtk_widget_get_visible(GTK_WIDGET(press->dialog)) && ++press->tries < 100) {
          GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(press->dialog), press->response);
          // If the button is not there yet, the tick just passes and the next one tries again.
          if (button) gtk_button_clicked(GTK_BUTTON(button));
          return G_SOURCE_CONTINUE;
        }
        g_object_unref(press->dialog);
        delete press;
        return G_SOURCE_REMOVE;
      },
      new Press{dialog, response});
}

std::vector<std::string> filter_names(GtkFileChooser* chooser) {
  std::vector<std::string> names;
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  // The filters are listed in the order they were added; g_slist_free releases only the list
  // nodes, not the filters the chooser holds.
  for (GSList* item = filters; item; item = item->next) names.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(item->data)));
  g_slist_free(filters);
  return names;
}

// Asks only the currently selected filter about a file known by its display name alone; false when
// no filter is selected.
bool filter_takes(GtkFileChooser* chooser, const char* name) {
  GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
  GtkFileFilterInfo info{};
  info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
  info.display_name = name;
  return filter && gtk_file_filter_filter(filter, &info);
}

TEST(Dialogs, FileDialogsOfferTheirOptionsAndAnswerTheChoice) {
  const sys::testing::TempDir scratch("webview-gtk-dialog");
  const std::filesystem::path& folder = scratch.path();

  FileDialogOptions save;
  save.mode = FileDialogMode::Save;
  save.title = "Export";
  save.file_name = "notes";
  save.directory = folder;
  save.filters = {{"Text", {"txt"}}};
  FileDialogOptions open;
  open.multiple = true;
  open.filters = {{"Pictures", {"png", "jpg"}}, {"All", {"*"}}};

  struct Seen {
    std::string title, name;
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    bool multiple = false;
    std::vector<std::string> filters;
    std::vector<bool> takes;
  } saw_save, saw_open;
  std::expected<std::optional<std::vector<DialogLocation>>, std::string> saved, opened;

  // Returns a callback that captures `s` by reference and the names by value. The names are tried
  // against the active filter, which the expectations show is the first one: the Pictures filter
  // takes a.PNG and b.jpg but not c.gif.
  const auto inspect = [](Seen& s, std::vector<const char*> names) {
    return [&s, names](GtkWindow* dialog) {
      auto* chooser = GTK_FILE_CHOOSER(dialog);
      s.title = gtk_window_get_title(dialog) ? gtk_window_get_title(dialog) : "";
      if (gchar* name = gtk_file_chooser_get_current_name(chooser)) {
        s.name = name;
        g_free(name);
      }
      s.action = gtk_file_chooser_get_action(chooser);
      s.multiple = gtk_file_chooser_get_select_multiple(chooser);
      s.filters = filter_names(chooser);
      for (const char* name : names) s.takes.push_back(filter_takes(chooser, name));
    };
  };

  Harness app(start_page("<!doctype html>"));
  std::thread driver;
  app.builder.setup([&](AppHandle handle) -> std::expected<void, std::string> {
    driver = std::thread([&, handle] {
      // Both dialogs run one after another on the driver thread, each watcher registered just
      // before its show_file_dialog call.
      when_shown(GTK_TYPE_FILE_CHOOSER_DIALOG, [&, look = inspect(saw_save, {"notes.txt", "NOTES.TXT", "notes.md"})](GtkWindow* dialog) {
        look(dialog);
        press_until_answered(dialog, GTK_RESPONSE_ACCEPT);
      });
      saved = handle.show_file_dialog(save);
      when_shown(GTK_TYPE_FILE_CHOOSER_DIALOG, [&, look = inspect(saw_open, {"a.PNG", "b.jpg", "c.gif"})](GtkWindow* dialog) {
        look(dialog);
        press_until_answered(dialog, GTK_RESPONSE_CANCEL);
      });
      opened = handle.show_file_dialog(open);
      // Exits only after both dialogs have returned, so run() gives 0 once the driver is finished.
      handle.exit(0);
    });
    return {};
  });
  EXPECT_EQ(app.run(), 0);
  driver.join();

  EXPECT_EQ(saw_save.title, "Export");
  EXPECT_EQ(saw_save.name, "notes");
  EXPECT_EQ(saw_save.action, GTK_FILE_CHOOSER_ACTION_SAVE);
  EXPECT_EQ(saw_save.filters, (std::vector<std::string>{"Text"}));
  // Expects "NOTES.TXT" to pass the "txt" filter, so extension matching is case-insensitive, while
  // notes.md is refused.
  EXPECT_EQ(saw_save.takes, (std::vector<bool>{true, true, false}));
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_TRUE(saved->has_value());
  ASSERT_EQ((*saved)->size(), 1u);
  auto path = (*saved)->front().to_path();
  ASSERT_TRUE(path) << path.error();
  // The accepted save path is the folder plus the typed name, with no extension added from the
  // filter.
  EXPECT_EQ(*path, folder / "notes");

  EXPECT_EQ(saw_open.action, GTK_FILE_CHOOSER_ACTION_OPEN);
  EXPECT_TRUE(saw_open.multiple);
  EXPECT_EQ(saw_open.filters, (std::vector<std::string>{"Pictures", "All"}));
  EXPECT_EQ(saw_open.takes, (std::vector<bool>{true, true, false}));
  ASSERT_TRUE(opened) << opened.error();
  // Cancelling is a success that carries no locations, not an error.
  EXPECT_FALSE(opened->has_value()) << "cancelled";
}

}  // namespace
}  // namespace webview::gtk::testing
