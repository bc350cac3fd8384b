// Documents come and go in their windows; what a page started goes with it.
#include "app_state.hpp"
#include "system/panic.hpp"

namespace webview::detail {

std::uint64_t AppState::document_of(std::string_view window_label) const {
  auto it = documents_.find(window_label);
  // A window never seen gives 0, the number it carries until its first commit.
  return it == documents_.end() ? 0 : it->second;
}

void AppState::document_committed(std::string_view window_label) {
  auto it = documents_.try_emplace(std::string(window_label), 0).first;
  // Ends the document being replaced, then counts on: the first commit in "main" ends {main, 0}
  // and makes 1 current, the next ends {main, 1}.
  const PageRef ended{it->first, it->second++};
  end_page(ended);
}

void AppState::window_closed(std::string_view window_label) {
  // The window keeps its map entry after closing.
  end_page({std::string(window_label), document_of(window_label)});
}

void AppState::end_page(const PageRef& page) {
  resources.end_page(page);
  bodies->end_page(page);
  for (const Plugin& plugin : plugins) {
    if (!plugin.page_ended) continue;
    // A failing plugin is reported and the remaining plugins still run.
    try {
      plugin.page_ended(page);
    } catch (...) {
      sys::report_escaped(std::current_exception(), "page end");
    }
  }
}

}  // namespace webview::detail
