// The page against gds2emc, side by side in one run: for each library and
// format, the time from 生成 to the download and the peak memory (the
// browser's processes summed, sampled every 50 ms; gds2emc's maximum
// resident size). Usage: node page_bench.js SITE GDS2EMC LIBRARY:FORMAT...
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
// The resident memory of `pid` and all its descendants, in bytes.
function treeMemory(pid) {
    const table = execFileSync('ps', ['-e', '-o', 'pid=,ppid=,rss=']).toString().trim().split('\n')
        .map((line) => line.trim().split(/\s+/).map(Number));
    const members = new Set([pid]);
    for (let grew = true; grew;) {
        grew = false;
        for (const [child, parent] of table) if (members.has(parent) && !members.has(child)) { members.add(child); grew = true; }
    }
    return table.filter(([child]) => members.has(child)).reduce((sum, [, , rss]) => sum + rss * 1024, 0);
}

const mb = (bytes) => (bytes / 1048576).toFixed(0);

(async () => {
    const server = await serve(path.resolve(site));
    const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: chromiumFlags });
    const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'ciku-page-bench-'));
    console.log('library          format  page s  page peak MB  native s  native peak MB  ratio');
    console.log('(page peak: all of Chromium\'s processes, less what they held before 生成)');
    for (const run of runs) {
        const [library, format] = run.split(':');
        const context = await browser.newContext({ acceptDownloads: true });
        const page = await context.newPage();
        await page.goto(`http://127.0.0.1:${server.address().port}/`);
        await page.locator('#files').setInputFiles([library]);
        await page.locator('#entry-count').filter({ hasText: '共' }).waitFor();
        await page.getByRole('radio', { name: names[format], exact: true }).check();
        const chromiumPid = Number(execFileSync('pgrep', ['-o', '-f', 'chromium.*--remote-debugging-pipe']).toString().trim());
        const baseline = treeMemory(chromiumPid);
        let peak = baseline;
        const sampler = setInterval(() => { peak = Math.max(peak, treeMemory(chromiumPid)); }, 50);
        const started = Date.now();
        const downloaded = page.waitForEvent('download', { timeout: 0 });
        await page.getByRole('button', { name: '生成', exact: true }).click();
        const download = await downloaded;
        clearInterval(sampler);
        // The page's own marks: from the click on 生成 to the download's start.
        const pageSeconds = await page.evaluate(() =>
            (performance.getEntriesByName('ciku-downloaded')[0].startTime -
             performance.getEntriesByName('ciku-generate')[0].startTime) / 1000);
        void started;
        await download.saveAs(path.join(scratch, 'page.out'));
        await context.close();

        const target = path.join(scratch, 'native.out');
        const timed = spawnSync('/usr/bin/time', ['-f', '%e %M', gds2emc, `--to=${format}`, '--no-sync', '-o', target, library]);
        const [nativeSeconds, nativeKb] = timed.stderr.toString().trim().split('\n').pop().split(' ').map(Number);
        const same = fs.readFileSync(path.join(scratch, 'page.out')).equals(fs.readFileSync(target));
        console.log(`${path.basename(library).padEnd(16)} ${format.padEnd(6)} ${pageSeconds.toFixed(2).padStart(7)} ` +
            `${mb(peak - baseline).padStart(13)} ${nativeSeconds.toFixed(2).padStart(9)} ${(nativeKb / 1024).toFixed(0).padStart(15)} ` +
            `${(pageSeconds / Math.max(nativeSeconds, 0.01)).toFixed(1).padStart(6)}${same ? '' : '  BYTES DIFFER'}`);
        fs.rmSync(target, { force: true });
    }
    await browser.close();
    server.close();
    fs.rmSync(scratch, { recursive: true, force: true });
})();
