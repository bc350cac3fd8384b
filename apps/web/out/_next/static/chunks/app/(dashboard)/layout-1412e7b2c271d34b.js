// Fills every element with a data-command attribute with the native answer to that command.
(function () {
  "use strict";
  function show(element, text, failed) {
    element.textContent = text;
    element.className = failed ? "failed" : "answered";
  }
  document.querySelectorAll("[data-command]").forEach(function (element) {
    var bridge = window.__WEBVIEW__;
    if (!bridge || typeof bridge.invoke !== "function") {
      show(element, "no native bridge on this page", true);
      return;
    }
    bridge.invoke(element.dataset.command, {}).then(
      function (answer) { show(element, JSON.stringify(answer), false); },
      function (error) { show(element, String(error), true); }
    );
  });
})();
