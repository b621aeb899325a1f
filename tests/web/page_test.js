// The web page in a real browser: Debian's Chromium, driven by playwright-core,
// loading the built site (build-web/site) from a static server on 127.0.0.1.
// Every download is compared byte for byte with gds2emc's file from the same
// libraries and modification times.
//
// Usage: node page_test.js SITE-FOLDER GDS2EMC MAKE-SAMPLE-LIBRARY
// Optional: CIKU_SCREENSHOTS=FOLDER takes the page's pictures as it goes.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { chromiumFlags, serve } = require('./static_site');

const [siteFolder, gds2emc, makeSampleLibrary] = process.argv.slice(2).map((p) => path.resolve(p));
const screenshots = process.env.CIKU_SCREENSHOTS ? path.resolve(process.env.CIKU_SCREENSHOTS) : null;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'ciku-page-'));

// A library: a 290-byte header with the title at byte 12, then 128-byte
// records, word at 0 (29 bytes at most), meaning at 60 (39).
function library(title, entries) {
    const header = Buffer.alloc(290);
    title.copy(header, 12);
    const records = entries.map(([word, meaning]) => {
        const record = Buffer.alloc(128);
        word.copy(record, 0);
        meaning.copy(record, 60);
        return record;
    });
    return Buffer.concat([header, ...records]);
}
const gbk = (hex) => Buffer.from(hex.replace(/ /g, ''), 'hex');
const ascii = (text) => Buffer.from(text, 'latin1');

// 词库 as the title; 苹果; bytes that are not GBK (0xFF, a lead byte cut off,
// 0x80 which is €); an entry without a word.
const awkwardLibrary = library(gbk('B4CA BFE2'), [
    [ascii('apple'), Buffer.concat([ascii('n. '), gbk('C6BB B9FB')])],
    [Buffer.concat([ascii('caf'), gbk('FF')]), gbk('80 20 B4')],
    [Buffer.alloc(0), gbk('CACD D2E5')],
    [ascii('two\twords'), Buffer.concat([ascii('a\tb '), gbk('A1A1')])],
]);

function writeLibrary(name, bytes, seconds) {
    const file = path.join(scratch, name);
    fs.writeFileSync(file, bytes);
    fs.utimesSync(file, seconds, seconds + 0.7);
    return file;
}

function nativeOutput(format, sources, target) {
    const targetPath = path.join(scratch, 'native', target);
    fs.mkdirSync(path.dirname(targetPath), { recursive: true });
    execFileSync(gds2emc, [`--to=${format}`, '--no-sync', '-o', targetPath, ...sources], { stdio: 'pipe' });
    return fs.readFileSync(targetPath);
}

const formatNames = {
    emc: 'Corvantis导入文件 (.emc)',
    apkg: 'Anki卡组包 (.apkg)',
    anki: 'Anki导入文本 (.txt)',
    words: '单词表 (.txt)',
    tsv: '单词和释义，制表符分隔 (.tsv)',
};

// Clicks 生成 and gathers `count` downloads: [{name, bytes}].
async function generate(page, format, count) {
    await page.getByRole('radio', { name: formatNames[format], exact: true }).check();
    const downloads = [];
    const arrived = new Promise((resolve) => {
        page.on('download', async function collect(download) {
            const file = path.join(scratch, 'downloads', `${Date.now()}-${download.suggestedFilename()}`);
            await download.saveAs(file);
            downloads.push({ name: download.suggestedFilename(), bytes: fs.readFileSync(file) });
            if (downloads.length === count) {
                page.off('download', collect);
                resolve();
            }
        });
    });
    await page.getByRole('button', { name: '生成', exact: true }).click();
    // A run that fails downloads nothing: end with what the page says rather
    // than wait for ever.
    let timer;
    const late = new Promise((_, reject) => {
        timer = setTimeout(async () => {
            const alert = await page.getByRole('alert').allInnerTexts().catch(() => []);
            reject(new Error(`no download of ${format} within 5 minutes; the page says: ${alert.join(' ')}`));
        }, 300000);
    });
    try {
        await Promise.race([arrived, late]);
    } finally {
        clearTimeout(timer);
    }
    return downloads;
}

async function noDownloadFor(page, milliseconds) {
    let downloaded = false;
    const seen = () => { downloaded = true; };
    page.on('download', seen);
    await page.waitForTimeout(milliseconds);
    page.off('download', seen);
    assert.equal(downloaded, false, 'nothing is downloaded');
}

// Drops the files onto the page's drop zone as a drag from the desktop
// would: dragenter, dragover, drop, the files in the order given, with their
// names and modification times. Whether the page took the drag (prevented
// the browser's own handling, without which nothing could be dropped).
async function dropFiles(page, paths) {
    const files = paths.map((file) => ({ name: path.basename(file), base64: fs.readFileSync(file).toString('base64'),
        lastModified: Math.round(fs.statSync(file).mtimeMs) }));
    return page.evaluate((dropped) => {
        const transfer = new DataTransfer();
        for (const file of dropped) {
            const bytes = Uint8Array.from(atob(file.base64), (c) => c.charCodeAt(0));
            transfer.items.add(new File([bytes], file.name, { lastModified: file.lastModified }));
        }
        const zone = document.getElementById('drop-zone');
        const taken = (type) => !zone.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
        return { dragenter: taken('dragenter'), dragover: taken('dragover'), drop: taken('drop') };
    }, files);
}

// Chromium's own accessibility tree, what a screen reader is given: its
// nodes that are not ignored, each with its role, name, properties (focusable,
// live, checked...) and the text inside it.
async function accessibilityTree(page) {
    const client = await page.context().newCDPSession(page);
    const { nodes } = await client.send('Accessibility.getFullAXTree');
    await client.detach();
    const byId = new Map(nodes.map((node) => [node.nodeId, node]));
    const textWithin = (node) => (node.role && node.role.value === 'StaticText' ? node.name.value
        : (node.childIds || []).map((id) => byId.get(id)).filter(Boolean).map(textWithin).join(''));
    return nodes.filter((node) => !node.ignored).map((node) => ({
        role: node.role ? node.role.value : '',
        name: node.name ? node.name.value : '',
        properties: Object.fromEntries((node.properties || []).map((property) => [property.name, property.value.value])),
        text: textWithin(node),
    }));
}

async function picture(page, name) {
    if (screenshots) await page.screenshot({ path: path.join(screenshots, name), fullPage: true });
}

const tests = [];
const test = (name, body) => tests.push({ name, body });

test('a library with GBK, awkward bytes and a wordless entry shows its title and count', async (page, files) => {
    await page.locator('#files').setInputFiles([files.awkward]);
    await page.getByText('共 4 条。').first().waitFor();
    await page.getByRole('listitem').getByText('词库（awkward 词库.gds）：共 4 条。').waitFor();
    const grid = page.getByRole('grid');
    assert.equal(await grid.getAttribute('aria-rowcount'), '5');
    await page.getByRole('gridcell', { name: 'n. 苹果' }).waitFor();
    assert.equal(await page.getByRole('row').nth(2).innerText(), 'caf\uFFFD\n€ \uFFFD');
    await page.getByRole('gridcell', { name: '释义', exact: true }).waitFor();
    await picture(page, 'library-chosen-desktop.png');
});

test('each of the five formats downloads the bytes gds2emc writes', async (page, files) => {
    await page.locator('#files').setInputFiles([files.awkward]);
    await page.getByText('共 4 条。').first().waitFor();
    for (const [format, suffix] of [['emc', '.emc'], ['apkg', '.apkg'], ['anki', '.anki.txt'],
        ['words', '.words.txt'], ['tsv', '.tsv']]) {
        const [download] = await generate(page, format, 1);
        assert.equal(download.name, `awkward 词库${suffix}`);
        assert.ok(download.bytes.equals(nativeOutput(format, [files.awkward], `one${suffix}`)), `${format}: same bytes`);
    }
});

test('two libraries go into one package, and into one import file each', async (page, files) => {
    await page.locator('#files').setInputFiles([files.sample, files.awkward]);
    await page.getByRole('listitem').getByText('词库（awkward 词库.gds）：共 4 条。').waitFor();
    const [apkg] = await generate(page, 'apkg', 1);
    assert.equal(apkg.name, 'sample.apkg');
    assert.ok(apkg.bytes.equals(nativeOutput('apkg', [files.sample, files.awkward], 'two.apkg')), 'package: same bytes');
    const emc = await generate(page, 'emc', 2);
    assert.deepEqual(emc.map((file) => file.name).sort(), ['awkward 词库.emc', 'sample.emc']);
    for (const file of emc) {
        const source = file.name === 'sample.emc' ? files.sample : files.awkward;
        assert.ok(file.bytes.equals(nativeOutput('emc', [source], file.name)), `${file.name}: same bytes`);
    }
});

// Once loaded, the page needs the network no more: every run's worker
// starts from what the page fetched as it loaded.
test('offline once loaded: runs after the network is gone give the same bytes', async (page, files) => {
    await page.locator('#files').setInputFiles([files.awkward]);
    await page.getByText('共 4 条。').first().waitFor();
    await page.context().setOffline(true);
    for (const format of ['tsv', 'apkg']) {
        const [download] = await generate(page, format, 1);
        const suffix = format === 'apkg' ? '.apkg' : '.tsv';
        assert.ok(download.bytes.equals(nativeOutput(format, [files.awkward], `offline${suffix}`)), `${format}: same bytes`);
    }
});

test('an empty file shows its reason and downloads nothing', async (page, files) => {
    await page.locator('#files').setInputFiles([files.empty]);
    const alert = page.getByRole('alert');
    await assert.doesNotReject(alert.getByText('无法打开“empty.gds”：文件不足 290 字节的文件头，不是词库。').waitFor());
    assert.equal(await page.getByRole('button', { name: '生成', exact: true }).isDisabled(), true);
    await noDownloadFor(page, 500);
    await picture(page, 'failure.png');
});

test('dropped files: libraries in the order dropped, one without a header refused with its reason', async (page, files) => {
    const taken = await dropFiles(page, [files.sample, files.short, files.awkward]);
    assert.deepEqual(taken, { dragenter: true, dragover: true, drop: true });
    await page.getByRole('alert').getByText('无法打开“short.gds”：文件不足 290 字节的文件头，不是词库。').waitFor();
    await page.getByRole('listitem').getByText('词库（awkward 词库.gds）：共 4 条。').waitFor();
    assert.deepEqual(await page.getByRole('listitem').allInnerTexts(),
        ['示例词库（演示用）（sample.gds）：共 1000 条。', '词库（awkward 词库.gds）：共 4 条。']);
    const [apkg] = await generate(page, 'apkg', 1);
    assert.equal(apkg.name, 'sample.apkg');
    assert.ok(apkg.bytes.equals(nativeOutput('apkg', [files.sample, files.awkward], 'dropped.apkg')),
        'package of the dropped libraries: same bytes');

    // Only a file without a header: nothing to convert, nothing downloaded.
    await dropFiles(page, [files.short]);
    await page.getByRole('alert').getByText('无法打开“short.gds”：文件不足 290 字节的文件头，不是词库。').waitFor();
    assert.deepEqual(await page.getByRole('listitem').allInnerTexts(), []);
    assert.equal(await page.getByRole('button', { name: '生成', exact: true }).isDisabled(), true);
    await noDownloadFor(page, 500);
});

test('a large library keeps the page answering, shows the package\'s progress to its end, can be cancelled, ' +
    'and then makes the package', async (page, files) => {
    await page.locator('#files').setInputFiles([files.large]);
    await page.getByText('共 300000 条。').first().waitFor();
    await page.getByRole('radio', { name: formatNames.apkg, exact: true }).check();
    await page.getByRole('button', { name: '生成', exact: true }).click();
    const progress = page.getByRole('progressbar');
    await progress.waitFor();
    await page.waitForFunction(() => Number(document.getElementById('progress').getAttribute('aria-valuenow')) > 0);
    await picture(page, 'large-package-progress.png');
    const working = (await accessibilityTree(page)).map(({ role, name }) => `${role}: ${name}`);
    assert.ok(working.includes('progressbar: 生成进度') && working.includes('button: 取消'), 'the bar and 取消 reach a screen reader');
    // The page answers while the worker converts: the list scrolls and reads.
    const started = Date.now();
    await page.getByRole('grid').focus();
    await page.keyboard.press('End');
    await page.getByRole('gridcell', { name: 'quickly299999', exact: false }).first().waitFor();
    assert.ok(Date.now() - started < 3000, 'the page answered within 3 s');
    // Every entry is read, and the bar goes on moving while the package is
    // sorted, indexed and zipped.
    await page.getByRole('status').getByText('已处理 300000 条，正在写入文件，请稍等... ...', { exact: true }).waitFor();
    const read = Number(await progress.getAttribute('aria-valuenow'));
    assert.ok(read < 100, `the bar has room left once every entry is read (${read})`);
    await page.waitForFunction((value) =>
        Number(document.getElementById('progress').getAttribute('aria-valuenow')) > value, read);
    await page.getByRole('button', { name: '取消', exact: true }).click();
    await page.getByRole('button', { name: '生成', exact: true }).waitFor();
    await noDownloadFor(page, 1500);
    // Again, to its end: a package whose scratch files span many of the
    // worker's chunks.
    const [download] = await generate(page, 'apkg', 1);
    assert.ok(download.bytes.equals(nativeOutput('apkg', [files.large], 'large.apkg')), 'after a cancel: same bytes');
});

test('a screen reader gets every control with its role and name, the count announced, failures as alerts', async (page, files) => {
    await page.locator('#files').setInputFiles([files.sample, files.awkward]);
    await page.getByRole('listitem').getByText('词库（awkward 词库.gds）：共 4 条。').waitFor();
    await page.getByRole('status').getByText('示例词库（演示用）（sample.gds）：共 1000 条。').waitFor();
    const tree = await accessibilityTree(page);
    const controls = tree.filter((node) => node.properties.focusable && node.role !== 'RootWebArea');
    for (const control of controls) {
        assert.ok(!['generic', 'none', ''].includes(control.role), `a control without a role: ${JSON.stringify(control)}`);
        assert.notEqual(control.name.trim(), '', `a control without a name: ${JSON.stringify(control)}`);
    }
    // The tree lists its nodes level by level; the keyboard's test checks their order.
    assert.deepEqual(controls.map(({ role, name }) => `${role}: ${name}`).sort(), [
        'button: 打开其他...',
        'combobox: 预览词库：',
        'option: 示例词库（演示用）（sample.gds）',
        'option: 词库（awkward 词库.gds）',
        'grid: 示例词库（演示用）（sample.gds）的词条',
        ...Object.values(formatNames).map((name) => `radio: ${name}`),
        'button: 生成',
    ].sort());
    assert.equal(await page.getByRole('grid').getAttribute('aria-rowcount'), '1001');
    // The count is spoken as it changes: it lives in a polite live region.
    const status = tree.find((node) => node.role === 'status');
    assert.equal(status.properties.live, 'polite');
    assert.equal(status.text, '示例词库（演示用）（sample.gds）：共 1000 条。');
    await page.getByRole('combobox', { name: '预览词库：' }).selectOption({ index: 1 });
    await page.getByRole('status').getByText('词库（awkward 词库.gds）：共 4 条。').waitFor();

    await page.locator('#files').setInputFiles([files.empty]);
    await page.getByRole('alert').getByText('文件不足 290 字节的文件头').waitFor();
    const alert = (await accessibilityTree(page)).find((node) => node.role === 'alert');
    assert.equal(alert.properties.live, 'assertive');
    assert.equal(alert.text, '无法打开“empty.gds”：文件不足 290 字节的文件头，不是词库。');
});

// Tab goes through the controls in the order they show, each showing its
// focus (the file input's stands in its label, which is what shows of it).
test('the keyboard reaches every control in order, and the focus shows', async (page, files) => {
    await page.locator('#files').setInputFiles([files.sample, files.awkward]);
    await page.getByRole('listitem').getByText('词库（awkward 词库.gds）：共 4 条。').waitFor();
    const stops = [];
    for (let step = 0; step < 6; ++step) {
        await page.keyboard.press('Tab');
        stops.push(await page.evaluate(() => {
            const focused = document.activeElement;
            const shown = focused.type === 'file' ? focused.labels[0] : focused;
            const style = getComputedStyle(shown);
            const box = shown.getBoundingClientRect();
            return {
                control: focused.type === 'radio' ? `radio ${focused.value}` : focused.id,
                outline: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2,
                inSight: box.width > 1 && box.height > 1 && box.top >= 0 && box.bottom <= innerHeight,
            };
        }));
    }
    assert.deepEqual(stops.map((stop) => stop.control),
        ['files', 'preview-library', 'entries', 'radio emc', 'generate', '']);
    for (const stop of stops.slice(0, 5)) {
        assert.ok(stop.outline, `${stop.control}: its focus shows`);
        assert.ok(stop.inSight, `${stop.control}: in sight`);
    }
    // Arrows choose among the formats, as in the window.
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.getByRole('radio', { name: formatNames.apkg, exact: true }).isChecked(), true);
});

test('at a phone\'s width every control is there and labelled', async (page, files) => {
    await page.setViewportSize({ width: 390, height: 844 });
    await page.locator('#files').setInputFiles([files.sample]);
    await page.getByText('共 1000 条。').first().waitFor();
    for (const name of Object.values(formatNames)) await page.getByRole('radio', { name, exact: true }).waitFor();
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(width <= 390, `no sideways scrolling at 390 px (${width})`);
    await picture(page, 'phone-390.png');
});

(async () => {
    const server = await serve(siteFolder);
    const origin = `http://127.0.0.1:${server.address().port}`;
    const seconds = 1700000000;
    const files = {
        awkward: writeLibrary('awkward 词库.gds', awkwardLibrary, seconds),
        empty: writeLibrary('empty.gds', Buffer.alloc(0), seconds),
        short: writeLibrary('short.gds', Buffer.alloc(289, 0x41), seconds),
    };
    execFileSync(makeSampleLibrary, [path.join(scratch, 'sample.gds'), '1000']);
    execFileSync(makeSampleLibrary, [path.join(scratch, 'large.gds'), '300000']);
    files.sample = writeLibrary('sample.gds', fs.readFileSync(path.join(scratch, 'sample.gds')), seconds + 86400);
    files.large = writeLibrary('large.gds', fs.readFileSync(path.join(scratch, 'large.gds')), seconds);

    const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: chromiumFlags });
    let failed = 0;
    try {
        for (const { name, body } of tests) {
            const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1100, height: 900 } });
            const page = await context.newPage();
            const foreign = [];
            page.on('request', (request) => {
                if (!request.url().startsWith(origin) && !request.url().startsWith('blob:')) foreign.push(request.url());
            });
            const errors = [];
            page.on('pageerror', (error) => errors.push(String(error)));
            try {
                await page.goto(`${origin}/`);
                await body(page, files);
                assert.deepEqual(foreign, [], 'nothing is fetched from another origin');
                assert.deepEqual(errors, [], 'no script error');
                console.log(`ok   ${name}`);
            } catch (error) {
                failed += 1;
                console.log(`FAIL ${name}\n${error.stack || error}`);
            } finally {
                await context.close();
            }
        }
    } finally {
        await browser.close();
        server.close();
        fs.rmSync(scratch, { recursive: true, force: true });
    }
    console.log(failed === 0 ? `all ${tests.length} page tests passed` : `${failed} of ${tests.length} failed`);
    process.exit(failed === 0 ? 0 : 1);
})();
