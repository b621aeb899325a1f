// The page in a Chromium window for Orca to read (tests/web/orca_reads_the_page.sh):
// Chromium on the display, its accessibility on, the site loaded. Each line
// on standard input names files (separated by tabs) to choose, in turn;
// the end of the input closes the window.
// Usage: node page_for_orca.js SITE-FOLDER
'use strict';

const path = require('node:path');
const readline = require('node:readline');
const { chromium } = require('playwright-core');
const { chromiumFlags, serve } = require('./static_site');

(async () => {
    const server = await serve(path.resolve(process.argv[2]));
    // No offer to translate the page: Orca would read it out.
    const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: false,
        args: [...chromiumFlags, '--force-renderer-accessibility', '--disable-features=Translate'] });
    try {
        const page = await (await browser.newContext({ viewport: null })).newPage();
        await page.goto(`http://127.0.0.1:${server.address().port}/`);
        await page.locator('#files').focus();
        for await (const line of readline.createInterface({ input: process.stdin })) {
            await page.locator('#files').setInputFiles(line.split('\t'));
        }
    } finally {
        await browser.close();
        server.close();
    }
})();
