// window.__WEBVIEW__.dialog: native message, question and file dialogs.
(function () {
  'use strict';
  var api = window.__WEBVIEW__;
  if (!api) return;
  function opts(o) { return typeof o === 'string' ? { title: o } : (o || {}); }
  Object.defineProperty(api, 'dialog', {
    enumerable: true,
    value: Object.freeze({
      message: function (message, options) {
        var o = opts(options);
        return api.invoke('plugin:dialog|message', { message: String(message), title: o.title, kind: o.kind, okLabel: o.okLabel });
      },
      ask: function (message, options) {
        var o = opts(options);
        return api.invoke('plugin:dialog|ask', { message: String(message), title: o.title, kind: o.kind, yesLabel: o.okLabel, noLabel: o.cancelLabel });
      },
      confirm: function (message, options) {
        var o = opts(options);
        return api.invoke('plugin:dialog|confirm', { message: String(message), title: o.title, kind: o.kind, okLabel: o.okLabel, cancelLabel: o.cancelLabel });
      },
      open: function (options) { return api.invoke('plugin:dialog|open', { options: options || {} }); },
      save: function (options) { return api.invoke('plugin:dialog|save', { options: options || {} }); }
    })
  });
})();
