// Links the page leaves to the browser's default (a new window, or Ctrl/Shift
// held) open in the system's handler instead.
(function () {
  'use strict';
  var api = window.__WEBVIEW__;
  if (!api) return;
  var schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  // On the window, in the bubbling phase: the page's own handlers have run.
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    var target = event.target;
    var link = target && target.closest ? target.closest('a') : null;
    if (!link) return;
    var href = typeof link.href === 'string' ? link.href : link.href && link.href.baseVal;
    if (!href) return;
    var url;
    try { url = new URL(href, document.baseURI); } catch (error) { return; }
    if (schemes.indexOf(url.protocol) < 0) return;
    var target_name = link.target || (link.getAttribute && link.getAttribute('target')) || '';
    if (target_name !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    event.preventDefault();
    api.invoke('plugin:opener|open_url', { url: url.href });
  });
})();
