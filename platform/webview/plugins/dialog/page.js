// The page's alert and confirm as native dialogs. alert returns at once;
// confirm returns a promise of the answer.
(function () {
  'use strict';
  var api = window.__WEBVIEW__;
  if (!api) return;
  function text(message) { return message === undefined ? '' : String(message); }
  window.alert = function (message) {
    api.invoke('plugin:dialog|message', { message: text(message) });
  };
  window.confirm = function (message) {
    return api.invoke('plugin:dialog|confirm', { message: text(message) });
  };
})();
