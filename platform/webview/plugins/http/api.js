// window.__WEBVIEW__.http.fetch: requests that are not bound by the web view's
// origin rules, answered as a standard Response.
(function () {
  'use strict';
  var api = window.__WEBVIEW__;
  if (!api) return;
  function abortError() { return new DOMException('The request was aborted', 'AbortError'); }
  // Bodies travel as bytes, off the bridge: posted through the body channel,
  // and taken from it whole as an ArrayBuffer through the function the web
  // view gives this page, which page code never sees.
  // The page's own fetch as it was before any page code could replace it.
  var channel = 'app-body://localhost/';
  var pageFetch = window.fetch.bind(window);
  var take = window.__WEBVIEW_TAKE_BODY__;
  delete window.__WEBVIEW_TAKE_BODY__;
  // A body id for clientConfig.data; an empty body is sent as it stands.
  async function postBody(request) {
    var bytes = await request.arrayBuffer();
    if (bytes.byteLength === 0) return [];
    var reply = await pageFetch(channel, { method: 'POST', body: bytes });
    if (!reply.ok) throw new Error(await reply.text());
    return reply.text();
  }
  function takeBody(id) {
    return new Promise(function (resolve, reject) {
      if (!take) return reject(new Error('this page cannot take bodies from the body channel'));
      take(id, function (bytes, failure) { if (bytes) resolve(bytes); else reject(new Error(failure)); });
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
      // Taken even when the page will not read it, so none stays behind natively.
      var body = await takeBody(await api.invoke('plugin:http|fetch_read_body', { rid: head.rid }));
      // Statuses whose responses have no body, which Response refuses one for.
      var bodiless = [101, 103, 204, 205, 304].indexOf(head.status) >= 0;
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
