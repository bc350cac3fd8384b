// window.__WEBVIEW__.otaUpdater: over-the-air updates of the web assets.
// checkForUpdates() gives null or { version, currentVersion }; applyUpdate()
// gives null or { version } and then reloads the window "main".
(function () {
  'use strict';
  var api = window.__WEBVIEW__;
  if (!api) return;
  Object.defineProperty(api, 'otaUpdater', {
    enumerable: true,
    value: Object.freeze({
      checkForUpdates: function () { return api.invoke('plugin:ota-updater|check_for_updates'); },
      applyUpdate: function () { return api.invoke('plugin:ota-updater|apply_update'); },
      setChannel: function (channel) { return api.invoke('plugin:ota-updater|set_channel', { channel: String(channel) }); }
    })
  });
})();
