// Calls the program's commands through the real bridge and reports each
// outcome to the test's server. The page cannot be told a port, so the test
// runs the program in a network of its own where this one is free.
'use strict';
const kReportUrl = 'http://127.0.0.1:47615/report';
const bridge = window.__WEBVIEW__;

function report(check, outcome) {
  const item = document.createElement('li');
  item.textContent = check + ': ' + JSON.stringify(outcome);
  document.getElementById('log').append(item);
  return fetch(kReportUrl, {
    method: 'POST',
    mode: 'no-cors',
    headers: { 'Content-Type': 'text/plain' },
    body: JSON.stringify({ check: check, ok: outcome.ok, value: outcome.value })
  });
}

// A rejected call carries the error text itself, not an error object.
function settle(promise) {
  return promise.then(value => ({ ok: true, value: value }), error => ({ ok: false, value: error }));
}

function call(check, command, args) {
  return settle(bridge.invoke(command, args)).then(outcome => report(check, outcome));
}

// Listens, emits to itself and reports the message the listener got.
function event_round_trip() {
  const name = 'bridge-check/round-trip';
  const payload = { text: 'über ✓', numbers: [1, -2, 3.5] };
  let delivered;
  const heard = new Promise(resolve => { delivered = resolve; });
  return settle(
    bridge.event.listen(name, delivered)
      .then(() => bridge.event.emit(name, payload))
      .then(() => heard)
      .then(message => ({ event: message.event, payload: message.payload, numbered: Number.isInteger(message.id) })))
    .then(outcome => report('event round trip', outcome));
}

if (!bridge) {
  report('bridge', { ok: false, value: 'window.__WEBVIEW__ is missing' });
} else {
  call('share_available', 'share_available', { ignored: 1 });
  call('is_external_hosting_enabled', 'is_external_hosting_enabled');
  call('windows_passkey_capabilities', 'windows_passkey_capabilities');
  call('windows_passkey_register', 'windows_passkey_register', { options: {} });
  call('windows_passkey_authenticate', 'windows_passkey_authenticate', { options: {} });
  call('save_text_file without a name', 'save_text_file', { contents: 'x' });
  call('save_text_file cancelled', 'save_text_file', { contents: 'never written', defaultName: 'bridge-check' });
  call('name in another case', 'Share_available');
  call('refused plug-in command', 'plugin:os|platform');
  event_round_trip();
}
