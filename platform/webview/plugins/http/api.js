// window.__WEBVIEW__.http.fetch: requests that are not bound by the web view's
// origin rules, answered as a standard Response.
(function () {
  'use strict';
  var api = window.__WEBVIEW__;
  if (!api) return;
  function abortError() { return new DOMException('The request was aborted', 'AbortError'); }
  // Bodies travel as bytes through the body channel, not through the bridge.
  // The page's own fetch as it was before any page code could replace it.
  var channel = 'app-body://localhost/';
  var pageFetch = window.fetch.bind(window);
  async function throughChannel(path, init) {
    var reply = await pageFetch(channel + path, init);
    if (!reply.ok) throw new Error(await reply.text());
    return reply;
  }
  // A body id for clientConfig.data; an empty body is sent as it stands.
  async function postBody(request) {
    var bytes = await request.arrayBuffer();
    if (bytes.byteLength === 0) return [];
    return (await throughChannel('', { method: 'POST', body: bytes })).text();
  }
  // The body's pieces in order, a few fetched at once. All are fetched
  // whether or not the page reads them, so none stays behind natively.
  function bodyStream(ids, signal) {
    var pieces = [];
    var started = 0;
    function start() {
      if (started === ids.length) return;
      var index = started++;
      pieces[index] = throughChannel(ids[index], { signal: signal }).then(function (reply) { return reply.arrayBuffer(); });
      pieces[index].then(start, function () {});
    }
    for (var i = 0; i < 3; i++) start();
    var next = 0;
    return new ReadableStream({
      pull: async function (controller) {
        var bytes = await pieces[next];
        pieces[next++] = null;
        if (bytes.byteLength) controller.enqueue(new Uint8Array(bytes));
        if (next === ids.length) controller.close();
      }
    });
  }
  async function nativeFetch(input, init) {
    var request = new Request(input, init);
    var body = request.method === 'GET' || request.method === 'HEAD' ? null : await postBody(request);
    var headers = [];
    request.headers.forEach(function (value, name) { headers.push([name, value]); });
    var signal = init && init.signal;
    if (signal && signal.aborted) throw abortError();
    var rid = await api.invoke('plugin:http|fetch', {
      clientConfig: { method: request.method, url: request.url, headers: headers, data: body,
        connectTimeout: init && init.connectTimeout, maxRedirections: init && init.maxRedirections }
    });
    // Cancelling a request that has already finished has nothing left to stop.
    var abort = function () { api.invoke('plugin:http|fetch_cancel', { rid: rid }).catch(function () {}); };
    if (signal) signal.addEventListener('abort', abort);
    try {
      var head;
      try {
        head = await api.invoke('plugin:http|fetch_send', { rid: rid });
      } catch (error) {
        if (signal && signal.aborted) throw abortError();
        throw error;
      }
      var pieces = await api.invoke('plugin:http|fetch_read_body', { rid: head.rid });
      var body = bodyStream(pieces, signal);
      // Statuses whose responses have no body, which Response refuses one for.
      var bodiless = [101, 103, 204, 205, 304].indexOf(head.status) >= 0;
      if (bodiless) body.cancel();
      var response = new Response(bodiless ? null : body,
        { status: head.status, statusText: head.statusText, headers: head.headers });
      Object.defineProperty(response, 'url', { value: head.url });
      return response;
    } finally {
      if (signal) signal.removeEventListener('abort', abort);
    }
  }
  Object.defineProperty(api, 'http', { enumerable: true, value: Object.freeze({ fetch: nativeFetch }) });
})();
