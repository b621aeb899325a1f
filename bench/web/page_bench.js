// The page against gds2emc, side by side in one run: for each library and
// format, the time from 生成 to the download and the peak memory. The page:
// its own performance marks, the median of ROUNDS runs, each in a new tab
// clicked a second after the library shows (as a person looks at it first);
// its memory, the proportional set size (PSS) of all of Chromium's processes
// summed, sampled every 100 ms, at its peak and as grown since before 生成.
// gds2emc: the median wall time of ROUNDS runs and its maximum resident size.
// Each round runs the page, then gds2emc, on the same library.
// Usage: node page_bench.js SITE GDS2EMC LIBRARY:FORMAT[:ROUNDS]...
'use strict';

const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require(path.resolve(__dirname, '../../tests/web/node_modules/playwright-core'));
const { chromiumFlags, serve } = require('../../tests/web/static_site');

const [site, gds2emc, ...runs] = process.argv.slice(2);
const names = { emc: 'Corvantis导入文件 (.emc)', apkg: 'Anki卡组包 (.apkg)', anki: 'Anki导入文本 (.txt)',
    words: '单词表 (.txt)', tsv: '单词和释义，制表符分隔 (.tsv)' };

// The proportional set size of `pid` and all its descendants, in bytes:
// shared pages counted once among them.
function treeMemory(pid) {
    const parents = new Map();
    for (const entry of fs.readdirSync('/proc')) {
        if (!/^\d+$/.test(entry)) continue;
        try {
            const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
            parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
        } catch (error) { /* ended meanwhile */ }
    }
    const members = new Set([pid]);
    for (let grew = true; grew;) {
        grew = false;
        for (const [child, parent] of parents) if (members.has(parent) && !members.has(child)) { members.add(child); grew = true; }
    }
    let sum = 0;
    for (const member of members) {
        try {
            const pss = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${member}/smaps_rollup`, 'utf8'));
            if (pss) sum += Number(pss[1]) * 1024;
        } catch (error) { /* ended meanwhile */ }
    }
    return sum;
}

const mb = (bytes) => (bytes / 1048576).toFixed(0);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function pageRun(browser, origin, library, format, chromiumPid, scratch) {
    const context = await browser.newContext({ acceptDownloads: true });
    const page = await context.newPage();
    await page.goto(origin);
    await page.locator('#files').setInputFiles([library]);
    await page.locator('#entry-count').filter({ hasText: '共' }).waitFor();
    await page.getByRole('radio', { name: names[format], exact: true }).check();
    await page.waitForTimeout(1000);
    const before = treeMemory(chromiumPid);
    let peak = before;
    const sampler = setInterval(() => { peak = Math.max(peak, treeMemory(chromiumPid)); }, 100);
    const downloaded = page.waitForEvent('download', { timeout: 0 });
    await page.getByRole('button', { name: '生成', exact: true }).click();
    const download = await downloaded;
    clearInterval(sampler);
    const seconds = await page.evaluate(() =>
        (performance.getEntriesByName('ciku-downloaded')[0].startTime -
         performance.getEntriesByName('ciku-generate')[0].startTime) / 1000);
    const saved = path.join(scratch, 'page.out');
    await download.saveAs(saved);
    await context.close();
    return { seconds, peak, grown: peak - before, saved };
}

// gds2emc as a person runs it: its wall time, and its maximum resident size
// from a second run under time(1).
function nativeRun(library, format, target) {
    const command = [`--to=${format}`, '--no-sync', '-o', target, library];
    const started = process.hrtime.bigint();
    const run = spawnSync(gds2emc, command);
    const seconds = Number(process.hrtime.bigint() - started) / 1e9;
    if (run.status !== 0) throw new Error(`gds2emc failed: ${run.stderr}`);
    const timed = spawnSync('/usr/bin/time', ['-f', '%M', gds2emc, ...command]);
    return { seconds, kb: Number(timed.stderr.toString().trim().split('\n').pop()) };
}

(async () => {
    const server = await serve(path.resolve(site));
    const origin = `http://127.0.0.1:${server.address().port}/`;
    const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: chromiumFlags });
    const chromiumPid = Number(execFileSync('pgrep', ['-o', '-f', 'chromium.*--remote-debugging-pipe']).toString().trim());
    const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'ciku-page-bench-'));
    console.log(`load average before: ${os.loadavg().map((load) => load.toFixed(1)).join(' ')}`);
    console.log('library          format rounds  page s  peak MB  grown MB  native s  native MB  ratio');
    for (const run of runs) {
        const [library, format, roundsText] = run.split(':');
        const rounds = Number(roundsText || 1);
        const pages = [];
        const natives = [];
        let same = true;
        const target = path.join(scratch, 'native.out');
        for (let round = 0; round < rounds; ++round) {
            const page = await pageRun(browser, origin, library, format, chromiumPid, scratch);
            natives.push(nativeRun(library, format, target));
            same = same && fs.readFileSync(page.saved).equals(fs.readFileSync(target));
            pages.push(page);
        }
        const pageSeconds = median(pages.map((page) => page.seconds));
        const nativeSeconds = median(natives.map((native) => native.seconds));
        console.log(`${path.basename(library).padEnd(16)} ${format.padEnd(6)} ${String(rounds).padStart(6)} ` +
            `${pageSeconds.toFixed(3).padStart(7)} ${mb(Math.max(...pages.map((page) => page.peak))).padStart(8)} ` +
            `${mb(Math.max(...pages.map((page) => page.grown))).padStart(9)} ${nativeSeconds.toFixed(3).padStart(9)} ` +
            `${mb(Math.max(...natives.map((native) => native.kb)) * 1024).padStart(10)} ` +
            `${(pageSeconds / nativeSeconds).toFixed(1).padStart(6)}${same ? '' : '  BYTES DIFFER'}`);
        fs.rmSync(target, { force: true });
    }
    console.log(`load average after: ${os.loadavg().map((load) => load.toFixed(1)).join(' ')}`);
    await browser.close();
    server.close();
    fs.rmSync(scratch, { recursive: true, force: true });
})();
