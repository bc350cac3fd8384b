// window.__WEBVIEW__.updater: signed application updates.
(function () {
  'use strict';
  var api = window.__WEBVIEW__;
  if (!api) return;
  // Download events come back as __updaterEvent(channel, event), where event is
  // { event: 'Started', data: { contentLength } }, { event: 'Progress',
  // data: { chunkLength } } or { event: 'Finished' }.
  var channels = new Map();
  var nextChannel = 1;
  Object.defineProperty(api, '__updaterEvent', {
    value: function (channel, event) {
      var handler = channels.get(channel);
      if (handler) handler(event);
    }
  });
  function withEvents(command, rid, onEvent) {
    if (typeof onEvent !== 'function') return api.invoke(command, { rid: rid });
    var channel = nextChannel++;
    channels.set(channel, onEvent);
    return api.invoke(command, { rid: rid, onEvent: channel }).finally(function () { channels.delete(channel); });
  }
  // An offered update: { rid, version, currentVersion, date, body } and its actions.
  function update(info) {
    if (!info) return null;
    return Object.freeze(Object.assign({}, info, {
      download: function (onEvent) { return withEvents('plugin:updater|download', info.rid, onEvent); },
      install: function () { return api.invoke('plugin:updater|install', { rid: info.rid }); },
      downloadAndInstall: function (onEvent) {
        return withEvents('plugin:updater|download_and_install', info.rid, onEvent);
      }
    }));
  }
  Object.defineProperty(api, 'updater', {
    enumerable: true,
    value: Object.freeze({
      check: function () { return api.invoke('plugin:updater|check', {}).then(update); }
    })
  });
})();
