// window.__WEBVIEW__.updater: signed application updates.
(function () {
  'use strict';
  var api = window.__WEBVIEW__;
  if (!api) return;
  function update(info) {
    if (!info) return null;
    return Object.freeze(Object.assign({}, info, {
      download: function () { return api.invoke('plugin:updater|download', { rid: info.rid }); },
      install: function () { return api.invoke('plugin:updater|install', { rid: info.rid }); },
      downloadAndInstall: function () { return api.invoke('plugin:updater|download_and_install', { rid: info.rid }); }
    }));
  }
  Object.defineProperty(api, 'updater', {
    enumerable: true,
    value: Object.freeze({
      check: function (options) { return api.invoke('plugin:updater|check', options || {}).then(update); }
    })
  });
})();
