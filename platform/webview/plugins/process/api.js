// window.__WEBVIEW__.process: ending and restarting the application.
(function () {
  'use strict';
  var api = window.__WEBVIEW__;
  if (!api) return;
  Object.defineProperty(api, 'process', {
    enumerable: true,
    value: Object.freeze({
      exit: function (code) { return api.invoke('plugin:process|exit', { code: code === undefined ? 0 : code }); },
      relaunch: function () { return api.invoke('plugin:process|restart'); }
    })
  });
})();
