// The page's bridge to the native side: window.__WEBVIEW__.invoke(command, args)
// returns a promise that the native reply settles exactly once.
(function () {
  'use strict';
  var ipc = window.__WEBVIEW_IPC__;
  if (!ipc || window.__WEBVIEW__) return;
  var pending = new Map();
  var next = 1;

  Object.defineProperty(ipc, 'resolve', {
    value: function (id, ok, value) {
      var call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      (ok ? call.resolve : call.reject)(value);
    }
  });

  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      var id = next++;
      pending.set(id, { resolve: resolve, reject: reject });
      try {
        ipc.post(JSON.stringify({ cmd: String(command), callback: id, args: args === undefined ? {} : args }));
      } catch (error) {
        pending.delete(id);
        reject(String(error));
      }
    });
  }

  var api = {};
  Object.defineProperty(api, 'invoke', { value: invoke, enumerable: true });
  Object.defineProperty(api, 'core', { value: Object.freeze({ invoke: invoke }), enumerable: true });
  Object.defineProperty(window, '__WEBVIEW__', { value: api, enumerable: true });
})();
