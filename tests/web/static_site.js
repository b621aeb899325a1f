// What the page's tests and benchmark share: the built site served from
// 127.0.0.1 as a plain static server would, and Debian's Chromium as this
// machine's closed network needs it.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

// Nothing in the background, a new empty profile (playwright makes one).
const chromiumFlags = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// Serves `folder` on a free port of 127.0.0.1; resolves to the server.
function serve(folder) {
    const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
        '.wasm': 'application/wasm' };
    const server = http.createServer((request, response) => {
        const name = path.normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^\/+/, '');
        const file = path.join(folder, name || 'index.html');
        if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
        fs.createReadStream(file).pipe(response);
    });
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

module.exports = { chromiumFlags, serve };
