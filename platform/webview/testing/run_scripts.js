// Runs the scripts of a JSON list in order in the global scope, where
// `window` is the global object, as a web view runs its document-start
// scripts and then the page's own. Prints, as JSON, what the scripts leave in
// window.__result once it settles.
'use strict';
const fs = require('fs');
globalThis.window = globalThis;
for (const script of JSON.parse(fs.readFileSync(process.argv[2], 'utf8'))) (0, eval)(script);
Promise.resolve(window.__result).then((result) => process.stdout.write(JSON.stringify(result)));
