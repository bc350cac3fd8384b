// window.__WEBVIEW__.os: facts about the system, filled in at start-up. The OS
// plug-in's page script defines window.__WEBVIEW_OS__ after this script runs,
// so every call reads it then.
(function () {
  'use strict';
  var api = window.__WEBVIEW__;
  if (!api) return;
  function facts() { return window.__WEBVIEW_OS__ || {}; }
  function get(name) { return function () { return facts()[name]; }; }
  Object.defineProperty(api, 'os', {
    enumerable: true,
    value: Object.freeze({
      platform: get('platform'), arch: get('arch'), version: get('version'), family: get('family'),
      type: get('type'), eol: get('eol'), exeExtension: get('exeExtension'),
      locale: function () { return Promise.resolve(facts().locale); },
      hostname: function () { return Promise.resolve(facts().hostname); }
    })
  });
})();
