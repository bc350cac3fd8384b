// The body of an async function the probe runs in the loaded page: one round
// trip through whichever bridge the program offers, the framework's invoke of
// an own command or the bare window's message handler; microseconds each.
const framework = window.__WEBVIEW__;
const bare = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.bench;
const waiting = new Map();
let nextId = 1;
window.__bareResolve = (id) => { const done = waiting.get(id); waiting.delete(id); done(); };
const roundTrip = framework
  ? () => framework.invoke('share_available')
  : () => new Promise((done) => { const id = nextId++; waiting.set(id, done); bare.postMessage(String(id)); });
for (let i = 0; i < 200; i++) await roundTrip();
const count = 3000;
const start = performance.now();
for (let i = 0; i < count; i++) await roundTrip();
return (performance.now() - start) * 1000 / count;
