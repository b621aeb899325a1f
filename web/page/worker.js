// The page's worker: runs the conversion core (ciku.js, WebAssembly) away from
// the page, so that the page keeps answering while a large library converts.
//
// The chosen files are mounted where they lie (the Worker file system reads
// them on demand, nothing is copied), each in a folder of its own under its
// own name, with its modification time truncated to the second as the system
// gives it to gds2emc. The result is written to a device whose writes are
// kept as pieces, which become the downloaded Blob without one large copy.
// The page keeps one worker for the preview (open, entries) and starts one
// for each run (convert), which it ends when the run is over or cancelled,
// so that the list reads on while a run works and a run's memory goes with
// its worker. Messages in: open, entries, convert (with the files). Out:
// opened, entries, progress, finishing (every entry read, the format's own
// work goes on), done, failed, crashed (the core cannot go on).
'use strict';

importScripts('ciku.js');

const inputFolder = '/in';
const outputDevice = '/dev/ciku-output';

let core = null;
let session = 0;
let libraries = []; // {path, name, size}
let outputPieces = [];
// While a conversion works: its entries in all, those of its earlier runs,
// the share of the bar the reading takes, and the share last posted.
let progress = null; // {entries, before, readingShare, posted, finishing}

// The page hands over the core it compiled once (a 'core' message, before
// any other); without it, the worker compiles its own.
let receiveCompiled;
const compiled = new Promise((resolve) => { receiveCompiled = resolve; });

const coreReady = compiled.then((compiledModule) => createCikuCore(compiledModule ? {
    instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiledModule, imports).then((instance) => receive(instance));
        return {};
    },
} : {})).then((module) => {
    core = module;
    session = core._cikuNewSession();
    core.FS.mkdir(inputFolder);
    const device = core.FS.makedev(64, 0);
    core.FS.registerDevice(device, {
        open() {},
        close() {},
        read() { return 0; },
        write(stream, buffer, offset, length) {
            outputPieces.push(buffer.slice(offset, offset + length));
            return length;
        },
    });
    core.FS.mkdev(outputDevice, device);
    core.cikuEntriesDone = (done) =>
        postProgress(progress.readingShare * (progress.before + done) / Math.max(progress.entries, 1));
    core.cikuFinishing = (share) => {
        if (!progress.finishing) {
            // Every entry is read; the format's own work goes on.
            progress.finishing = true;
            postMessage({ type: 'finishing', entries: progress.entries });
        }
        postProgress(progress.readingShare + (1 - progress.readingShare) * share);
    };
    growFilesInLargeSteps(core);
    readLibrariesInLargeWindows(core);
});

// MEMFS grows a file by an eighth at a time past 1 MB, copying all of it
// each time; a package's database would be copied some 55 times. Grow by
// half of what it holds, at least 16 MB, instead.
function growFilesInLargeSteps(module) {
    const MEMFS = module.MEMFS;
    MEMFS.expandFileStorage = function (node, newCapacity) {
        const previous = node.contents ? node.contents.length : 0;
        if (previous >= newCapacity) return;
        const step = Math.max(previous >>> 1, 16 * 1024 * 1024);
        newCapacity = Math.max(newCapacity, Math.min(previous + step, 2 ** 31 - 1));
        const old = node.contents;
        node.contents = new Uint8Array(newCapacity);
        if (node.usedBytes > 0) node.contents.set(old.subarray(0, node.usedBytes), 0);
    };
}

// The libraries are read through large windows: the Worker file system
// would ask the browser for every 64 KB the core reads.
const readWindow = 8 * 1024 * 1024;
function readLibrariesInLargeWindows(module) {
    const reader = new FileReaderSync();
    module.WORKERFS.stream_ops.read = function (stream, buffer, offset, length, position) {
        const node = stream.node;
        if (position >= node.size) return 0;
        let window = node.readWindow;
        if (!window || position < window.start || position >= window.start + window.bytes.length) {
            const end = Math.min(node.size, position + Math.max(length, readWindow));
            window = node.readWindow = {
                start: position, bytes: new Uint8Array(reader.readAsArrayBuffer(node.contents.slice(position, end))) };
        }
        const at = position - window.start;
        const count = Math.min(length, window.bytes.length - at);
        buffer.set(window.bytes.subarray(at, at + count), offset);
        return count;
    };
}

// The bar moves by whole per cents.
function postProgress(share) {
    const bounded = Math.min(1, Math.max(0, share));
    if (bounded - progress.posted >= 0.01 || (bounded === 1 && progress.posted < 1)) {
        progress.posted = bounded;
        postMessage({ type: 'progress', share: bounded });
    }
}

function call(name, types, args) {
    return JSON.parse(core.ccall(name, 'string', types, args));
}

function open(files, quiet) {
    try { core.FS.unmount(inputFolder); } catch (e) { /* nothing mounted yet */ }
    const blobs = files.map((file, index) => ({ name: `${index}/${file.name}`, data: file }));
    core.FS.mount(core.WORKERFS, { blobs }, inputFolder);
    libraries = files.map((file, index) => {
        const path = `${inputFolder}/${index}/${file.name}`;
        const time = Math.floor(file.lastModified / 1000) * 1000;
        core.FS.utime(path, time, time);
        const info = call('cikuLibrary', ['number', 'string'], [session, path]);
        return Object.assign({ path, name: file.name }, info);
    });
    if (!quiet) postMessage({ type: 'opened', libraries: libraries.map(({ path, ...shown }) => shown) });
}

function entries(library, first, count) {
    const rows = call('cikuEntries', ['number', 'string', 'number', 'number'],
        [session, libraries[library].path, first, count]);
    postMessage({ type: 'entries', library, first, rows });
}

// gds2emc's default target: the library's name with its suffix replaced.
function targetName(name, suffix) {
    const dot = name.lastIndexOf('.');
    return (dot > 0 ? name.slice(0, dot) : name) + suffix;
}

// One run of the core into the output device: a Blob, or the failure.
function convertRun(paths, format) {
    outputPieces = [];
    const answer = call('cikuConvert', ['number', 'string', 'string', 'string'],
        [session, paths.join('\n'), format, outputDevice]);
    const pieces = outputPieces;
    outputPieces = [];
    if (answer.failedFile !== undefined) {
        const failedFile = answer.failedFile.split('/').pop();
        return { failure: { failedFile, reason: answer.reason, outcome: answer.outcome } };
    }
    return { blob: new Blob(pieces, { type: 'application/octet-stream' }), entries: answer.entries };
}

// `readingShare`: how much of the bar the reading of the entries takes; the
// rest is the format's own work after the last entry (the package's).
function convert(format, suffix, onePerLibrary, readingShare) {
    const entries = libraries.reduce((sum, library) => sum + library.records, 0);
    progress = { entries, before: 0, readingShare, posted: 0, finishing: false };
    const groups = onePerLibrary ? libraries.map((library) => [library]) : [libraries];
    const files = [];
    let entryCount = 0;
    for (const group of groups) {
        progress.before = entryCount;
        const run = convertRun(group.map((library) => library.path), format);
        if (run.failure) {
            progress = null;
            postMessage({ type: 'failed', ...run.failure });
            return;
        }
        entryCount += run.entries;
        files.push({ name: targetName(group[0].name, suffix), blob: run.blob });
    }
    progress = null;
    postMessage({ type: 'done', files, entries: entryCount });
}

onmessage = async (event) => {
    const message = event.data;
    if (message.type === 'core') {
        receiveCompiled(message.module);
        return;
    }
    try {
        await coreReady;
        if (message.type === 'open') open(message.files);
        else if (message.type === 'entries') entries(message.library, message.first, message.count);
        else if (message.type === 'convert') {
            open(message.files, true);
            convert(message.format, message.suffix, message.onePerLibrary, message.readingShare);
        }
    } catch (error) {
        // An exception out of the core (memory the browser would not give,
        // above all) leaves it in no state to go on.
        outputPieces = [];
        progress = null;
        const memory = error instanceof RangeError || /memory/i.test(String(error && error.message));
        postMessage({ type: 'crashed', reason: memory ? 'not_enough_memory' : String(error) });
    }
};
