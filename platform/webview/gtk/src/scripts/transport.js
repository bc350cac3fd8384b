// The page's way to the native side, injected before every other script:
// window.__WEBVIEW_IPC__.post(text) hands one message to WebKit's message
// handler. A message longer than the native side accepts is refused here with
// an exception, so the caller's promise is rejected instead of waiting.
// Every message carries the token this script was given: frames that did not
// receive the script (a remote iframe) cannot speak for the app's own page.
(function (handlerName, maxLength, token) {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers[handlerName];
  if (!handler || window.__WEBVIEW_IPC__) return;
  var send = handler.postMessage.bind(handler);
  Object.defineProperty(window, '__WEBVIEW_IPC__', {
    value: {
      post: function (message) {
        var text = String(message);
        if (text.length > maxLength) {
          throw new Error('the message is too large to send (' + text.length + ' characters, at most ' + maxLength + ')');
        }
        send(token + text);
      }
    }
  });
})
