// The page: the wizard's road in one page. Choose libraries (file input or
// drop), see them (title, count, a virtual list of the entries), choose the
// format, generate, save. The conversion runs in a worker (worker.js); the
// page only shows and downloads. Nothing is fetched from anywhere else.
'use strict';

const formats = {
    emc: { suffix: '.emc', onePerLibrary: true,
        finished: '生成结束！请在Corvantis（又名Brastovane）中使用本文件，采用添加方式导入使用。' },
    // Reading the entries takes about a third of a package's time; sorting,
    // indexing and zipping the rest.
    apkg: { suffix: '.apkg', readingShare: 0.35, finished: '生成结束！双击本文件即可导入Anki。' },
    anki: { suffix: '.anki.txt', finished: '生成结束！请在Anki中用“文件 → 导入”导入本文件。' },
    words: { suffix: '.words.txt',
        finished: '生成结束！本单词表可导入墨墨背单词（云词本）、欧路词典（生词本）、扇贝单词（批量上传）等，每行一个单词。' },
    tsv: { suffix: '.tsv',
        finished: '生成结束！本文件可导入Quizlet（导入时选择制表符分隔），也可用电子表格软件打开。' },
};

// The window's words for the reasons a user meets (wizard/reasons.cpp).
const reasons = {
    no_such_file_or_directory: '文件或文件夹不存在',
    permission_denied: '没有权限',
    operation_not_permitted: '不允许的操作',
    read_only_file_system: '文件系统是只读的',
    is_a_directory: '是文件夹，不是文件',
    not_a_directory: '路径中有一项不是文件夹',
    no_space_on_device: '磁盘空间不足',
    filename_too_long: '文件名太长',
    io_error: '输入/输出错误',
    file_too_large: '文件太大',
    not_enough_memory: '内存不足',
    too_many_files_open: '打开的文件太多',
    'file-4': '不是普通文件',
    'file-8': '词库在读取时被改动了',
    unreadable: '浏览器无法读取该文件',
    noHeader: '文件不足 290 字节的文件头，不是词库',
};
const generationFailed = '生成失败！';
const headerSize = 290;
const rowsPerRequest = 200;

const $ = (id) => document.getElementById(id);
const fileInput = $('files');
const dropZone = $('drop-zone');
const generateButton = $('generate');
const progressBar = $('progress');
const progressFill = $('progress-fill');
const statusLine = $('status');
const failureBox = $('failure');
const grid = $('entries');
const spacer = $('spacer');

let worker = null;       // the preview's
let runWorker = null;    // the running conversion's
let files = [];          // the chosen File objects, in order
let libraries = [];      // what the worker found in each
let previewed = 0;       // the library the list shows
let rowCache = new Map(); // first row of a block -> rows
let activeRow = 0;
let working = false;

function reasonText(name) {
    return reasons[name] || name;
}

function showFailure(text) {
    failureBox.textContent = text;
}

function announce(text) {
    statusLine.textContent = text;
}

// The core, compiled once for the preview's worker and every run's.
const compiledCore = WebAssembly.compileStreaming(fetch('ciku.wasm'));

// The workers' scripts, fetched once as the page loads, so that a worker
// started later needs no network: the page works offline once loaded. A
// worker starts from a small script that waits for them, keeping what it is
// sent meanwhile.
const scriptUrl = (name) => fetch(name).then((response) => (response.ok ? response.blob()
    : Promise.reject(new Error(`${name}: ${response.status}`)))).then((blob) => URL.createObjectURL(blob));
const workerScripts = Promise.all([scriptUrl('ciku.js'), scriptUrl('worker.js')]);
const workerStart = URL.createObjectURL(new Blob([`'use strict';
const early = [];
onmessage = (event) => {
    if (event.data.type !== 'scripts') { early.push(event); return; }
    self.cikuScript = event.data.core;
    self.cikuPage = event.data.page;
    onmessage = null;
    importScripts(event.data.worker);
    for (const kept of early) onmessage(kept);
};`], { type: 'text/javascript' }));

function newWorker() {
    const created = new Worker(workerStart);
    const page = location.href;
    workerScripts.then(([core, workerScript]) => created.postMessage({ type: 'scripts', core, worker: workerScript, page }),
        () => created.postMessage({ type: 'scripts', core: new URL('ciku.js', page).href,
            worker: new URL('worker.js', page).href, page }));
    compiledCore.then((module) => created.postMessage({ type: 'core', module }),
        () => created.postMessage({ type: 'core', module: null }));
    return created;
}

// The preview's worker, given the chosen files again after a crash.
function startWorker() {
    if (worker) worker.terminate();
    worker = newWorker();
    worker.onmessage = (event) => handlers[event.data.type](event.data);
    if (files.length > 0) worker.postMessage({ type: 'open', files });
}

// A worker of its own for each run: ended when the run is over or cancelled,
// so that nothing of a cancelled run arrives and its memory goes with it.
// The next run's worker is started beforehand and given the chosen files
// as they are chosen, so that 生成 waits neither for its core nor for the
// files' opening.
let spareWorker = null;
let spareHolds = null; // the files the spare worker has opened

function holdFiles() {
    if (!spareWorker || spareHolds === files || files.length === 0) return;
    spareWorker.postMessage({ type: 'hold', files });
    spareHolds = files;
}

function startSpare() {
    if (spareWorker) return;
    spareWorker = newWorker();
    spareHolds = null;
    holdFiles();
}

function startRun(format) {
    const held = spareWorker !== null && spareHolds === files;
    runWorker = spareWorker || newWorker();
    spareWorker = null;
    runWorker.onmessage = (event) => handlers[event.data.type](event.data);
    runWorker.onerror = (event) => {
        event.preventDefault();
        handlers.crashed({ reason: 'not_enough_memory' });
    };
    runWorker.postMessage({ type: 'convert', files, held, format, suffix: formats[format].suffix,
        onePerLibrary: Boolean(formats[format].onePerLibrary), readingShare: formats[format].readingShare || 1 });
}

function endRun() {
    if (runWorker) runWorker.terminate();
    runWorker = null;
    // Once the page has shown the run's end.
    setTimeout(startSpare);
}

const handlers = {
    opened(message) {
        libraries = message.libraries;
        const unreadable = libraries.filter((library) => library.error !== undefined);
        if (unreadable.length > 0) {
            showFailure(unreadable.map((library) => `无法打开“${library.name}”：${reasonText(library.error)}`).join('\n'));
        }
        showLibraries();
    },
    entries(message) {
        if (message.library !== previewed) return;
        rowCache.set(message.first, message.rows);
        renderRows();
    },
    progress(message) {
        setProgress(message.share);
    },
    finishing(message) {
        announce(`已处理 ${message.entries} 条，正在写入文件，请稍等... ...`);
    },
    done(message) {
        for (const file of message.files) {
            download(file.name, new Blob(file.pieces, { type: 'application/octet-stream' }));
        }
        performance.mark('ciku-downloaded');
        finishWork();
        announce(formats[selectedFormat()].finished);
    },
    failed(message) {
        finishWork();
        showFailure(`${generationFailed}“${message.failedFile}”：${reasonText(message.reason)}。`);
    },
    crashed(message) {
        finishWork();
        showFailure(`${generationFailed}${reasonText(message.reason)}。`);
    },
};

function download(name, blob) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// The count under the list, with the window's notes for what made no entry.
function countText(library) {
    const count = `共 ${library.records} 条`;
    if (library.leftOver > 0) return `${count}；末尾 ${library.leftOver} 字节不足一条，未列出。`;
    if (library.records === 0) return `${count}：词库中没有词条。`;
    return `${count}。`;
}

function libraryLabel(library) {
    return library.title ? `${library.title}（${library.name}）` : library.name;
}

function showLibraries() {
    const list = $('library-list');
    list.replaceChildren(...libraries.map((library) => {
        const item = document.createElement('li');
        item.textContent = library.error !== undefined ? `${library.name}：无法打开`
            : `${libraryLabel(library)}：${countText(library)}`;
        return item;
    }));
    const choice = $('preview-library');
    choice.replaceChildren(...libraries.map((library, index) => new Option(libraryLabel(library), String(index))));
    $('preview-choice').hidden = libraries.length < 2;
    $('extract').hidden = libraries.length === 0;
    generateButton.disabled = working || libraries.length === 0 ||
        libraries.some((library) => library.error !== undefined);
    preview(0);
}

function preview(index) {
    previewed = index;
    rowCache = new Map();
    activeRow = 0;
    const library = libraries[index];
    const records = library && library.error === undefined ? library.records : 0;
    $('preview-name').textContent = library ? `${libraryLabel(library)}的词条` : '';
    $('entry-count').textContent = library ? countText(library) : '';
    grid.setAttribute('aria-rowcount', String(records + 1));
    spacer.style.height = `${records * rowHeight()}px`;
    grid.scrollTop = 0;
    renderRows();
    if (library) announce(`${libraryLabel(library)}：${countText(library)}`);
}

function rowHeight() {
    return parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--row')) || 28;
}

// The height the entries show in, under the grid's head.
function rowsHeight() {
    return grid.clientHeight - rowHeight();
}

function recordsShown() {
    const library = libraries[previewed];
    return library && library.error === undefined ? library.records : 0;
}

// Only the rows in sight exist; their blocks are asked of the worker once.
function renderRows() {
    const records = recordsShown();
    const height = rowHeight();
    const first = Math.max(0, Math.floor(grid.scrollTop / height) - 5);
    const last = Math.min(records, Math.ceil((grid.scrollTop + rowsHeight()) / height) + 5);
    const rows = [];
    for (let index = first; index < last; ++index) {
        const block = index - (index % rowsPerRequest);
        const cached = rowCache.get(block);
        if (cached === undefined) {
            rowCache.set(block, null);
            worker.postMessage({ type: 'entries', library: previewed, first: block, count: rowsPerRequest });
        }
        const entry = cached ? cached[index - block] : null;
        const row = document.createElement('div');
        row.setAttribute('role', 'row');
        row.setAttribute('aria-rowindex', String(index + 2));
        row.id = `entry-${index}`;
        row.className = index === activeRow ? 'row active' : 'row';
        row.style.top = `${index * height}px`;
        const word = document.createElement('span');
        word.setAttribute('role', 'gridcell');
        word.className = 'word';
        word.textContent = entry ? entry[0] : '…';
        const meaning = document.createElement('span');
        meaning.setAttribute('role', 'gridcell');
        meaning.className = 'meaning';
        meaning.textContent = entry ? entry[1] : '';
        row.append(word, meaning);
        rows.push(row);
    }
    spacer.replaceChildren(...rows);
    if (records > 0 && activeRow >= first && activeRow < last) grid.setAttribute('aria-activedescendant', `entry-${activeRow}`);
    else grid.removeAttribute('aria-activedescendant');
}

function moveActiveRow(to) {
    const records = recordsShown();
    if (records === 0) return;
    activeRow = Math.max(0, Math.min(records - 1, to));
    const height = rowHeight();
    const top = activeRow * height;
    if (top < grid.scrollTop) grid.scrollTop = top;
    else if (top + height > grid.scrollTop + rowsHeight()) grid.scrollTop = top + height - rowsHeight();
    renderRows();
}

grid.addEventListener('keydown', (event) => {
    const page = Math.max(1, Math.floor(rowsHeight() / rowHeight()) - 1);
    const moves = {
        ArrowDown: activeRow + 1, ArrowUp: activeRow - 1, PageDown: activeRow + page, PageUp: activeRow - page,
        Home: 0, End: recordsShown() - 1,
    };
    if (!(event.key in moves)) return;
    event.preventDefault();
    moveActiveRow(moves[event.key]);
});
grid.addEventListener('scroll', () => requestAnimationFrame(renderRows));
$('preview-library').addEventListener('change', (event) => preview(Number(event.target.value)));

function selectedFormat() {
    return document.querySelector('input[name="format"]:checked').value;
}

function setProgress(share) {
    const percent = Math.round(share * 100);
    progressBar.setAttribute('aria-valuenow', String(percent));
    progressFill.style.width = `${percent}%`;
}

function startWork() {
    working = true;
    failureBox.textContent = '';
    setProgress(0);
    progressBar.hidden = false;
    generateButton.textContent = '取消';
    generateButton.classList.add('cancel');
    announce('正在生成……');
}

function finishWork() {
    endRun();
    working = false;
    progressBar.hidden = true;
    generateButton.textContent = '生成';
    generateButton.classList.remove('cancel');
    generateButton.disabled = libraries.length === 0;
}

generateButton.addEventListener('click', () => {
    if (working) {
        // The run ends with its worker: nothing of it is downloaded.
        finishWork();
        announce('已取消。');
        return;
    }
    performance.mark('ciku-generate');
    startWork();
    startRun(selectedFormat());
});

// Files as chosen, in order. One that cannot hold a library's header is
// refused here (the window converts it with a warning; dropped files may be
// anything).
function choose(chosen) {
    if (working || chosen.length === 0) return;
    const refused = chosen.filter((file) => file.size < headerSize);
    files = chosen.filter((file) => file.size >= headerSize);
    failureBox.textContent = refused.map((file) => `无法打开“${file.name}”：${reasonText('noHeader')}。`).join('\n');
    libraries = [];
    showLibraries();
    if (files.length === 0) {
        $('extract').hidden = true;
        announce('未打开词库');
        return;
    }
    worker.postMessage({ type: 'open', files });
    holdFiles();
}

fileInput.addEventListener('change', () => {
    choose(Array.from(fileInput.files));
    fileInput.value = '';
});
for (const name of ['dragenter', 'dragover']) {
    document.addEventListener(name, (event) => {
        event.preventDefault();
        dropZone.classList.add('dragging');
    });
}
document.addEventListener('dragleave', (event) => {
    if (event.target === document.documentElement || event.relatedTarget === null) dropZone.classList.remove('dragging');
});
document.addEventListener('drop', (event) => {
    event.preventDefault();
    dropZone.classList.remove('dragging');
    choose(Array.from(event.dataTransfer.files));
});

startWorker();
startSpare();
// The core's busy code optimized before the first run (worker.js, warmUp).
spareWorker.postMessage({ type: 'warm', records: 2000 });
