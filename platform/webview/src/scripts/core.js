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

  // Events between pages and the native side; a listener is a callback number
  // the native side names when it delivers.
  var listeners = new Map();
  var nextListener = 1;
  var event = {
    listen: function (name, callback) {
      var handler = nextListener++;
      listeners.set(handler, callback);
      return invoke('plugin:event|listen', { event: name, handler: handler }).then(function (id) {
        return function () {
          listeners.delete(handler);
          return invoke('plugin:event|unlisten', { event: name, eventId: id });
        };
      }, function (error) {
        listeners.delete(handler);
        throw error;
      });
    },
    emit: function (name, payload) { return invoke('plugin:event|emit', { event: name, payload: payload }); },
    emitTo: function (target, name, payload) {
      return invoke('plugin:event|emit_to', { target: target, event: name, payload: payload });
    }
  };
  Object.defineProperty(event, '__deliver', {
    value: function (handler, message) {
      var callback = listeners.get(handler);
      if (callback) callback(message);
    }
  });

  var api = {};
  Object.defineProperty(api, 'invoke', { value: invoke, enumerable: true });
  Object.defineProperty(api, 'event', { value: Object.freeze(event), enumerable: true });
  Object.defineProperty(api, 'core', { value: Object.freeze({ invoke: invoke }), enumerable: true });
  Object.defineProperty(window, '__WEBVIEW__', { value: api, enumerable: true });
})();
