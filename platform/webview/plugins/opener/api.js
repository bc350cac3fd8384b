// window.__WEBVIEW__.opener: hands addresses and files to the system.
(function () {
  'use strict';
  var api = window.__WEBVIEW__;
  if (!api) return;
  Object.defineProperty(api, 'opener', {
    enumerable: true,
    value: Object.freeze({
      openUrl: function (url, openWith) { return api.invoke('plugin:opener|open_url', { url: String(url), with: openWith }); },
      revealItemInDir: function (path) { return api.invoke('plugin:opener|reveal_item_in_dir', { path: String(path) }); }
    })
  });
})();
