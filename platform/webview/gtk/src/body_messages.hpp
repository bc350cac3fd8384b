#pragma once
// What the body extension in the web process and the backend say to each
// other about bodies for the page.
namespace webview::gtk {

// From the page, parameter "s": the id of a body for it.
inline constexpr const char* kTakeBodyMessage = "webview-body-take";
// The answer: parameter "t", the body's size, and a memory file of that size
// in the message's file list (none for an empty body).
inline constexpr const char* kBodyMessage = "webview-body";
// The answer when there is no such body: parameter "s", why.
inline constexpr const char* kNoBodyMessage = "webview-body-refused";

// The page's way in, a function of the main frame's own world:
// __WEBVIEW_TAKE_BODY__(id, done) calls done(arrayBuffer) or done(null, text).
inline constexpr const char* kTakeBodyFunction = "__WEBVIEW_TAKE_BODY__";

// The extension's folder beside the file that holds the backend.
inline constexpr const char* kExtensionFolder = "webview-gtk-extension";

}  // namespace webview::gtk
