// The page's worker: runs the conversion core (ciku.js, WebAssembly) away from
// the page, so that the page keeps answering while a large library converts.
//
// The chosen files are mounted where they lie (the Worker file system reads
// them on demand, nothing is copied), each in a folder of its own under its
// own name, with its modification time truncated to the second as the system
// gives it to gds2emc. The result is written to a device whose writes are
// kept as pieces, handed to the page without a copy; the page makes the
// download of them.
// The page keeps one worker for the preview (open, entries) and starts one
// for each run (convert), which it ends when the run is over or cancelled,
// so that the list reads on while a run works and a run's memory goes with
// its worker. Messages in: warm (see warmUp), open, entries, hold (open the
// files quietly, for a run to come), convert (with the files, opened unless
// held). Out: opened, entries, progress, finishing (every entry read, the
// format's own work goes on), done, failed, crashed (the core cannot go on).
'use strict';

// The core's script as the page fetched it when it loaded (page.js).
importScripts(self.cikuScript || 'ciku.js');

const inputFolder = '/in';
const outputDevice = '/dev/ciku-output';
const warmUpLibrary = '/warm-up.gds';
// A library's layout: its header, then records with the meaning at byte 60.
const headerSize = 290;
const recordSize = 128;
const meaningAt = 60;

let core = null;
let session = 0;
let libraries = []; // {path, name, size}
let opened = false; // whether the last files given were opened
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
} : {
    // Started from the page's copy of its scripts: the core's file lies beside the page.
    locateFile: (name) => new URL(name, self.cikuPage || self.location.href).href,
})).then((module) => {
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
    core.cikuEntriesDone = (done) => progress &&
        postProgress(progress.readingShare * (progress.before + done) / Math.max(progress.entries, 1));
    core.cikuFinishing = (share) => {
        if (!progress) return;
        if (!progress.finishing) {
            // Every entry is read; the format's own work goes on.
            progress.finishing = true;
            postMessage({ type: 'finishing', entries: progress.entries });
        }
        postProgress(progress.readingShare + (1 - progress.readingShare) * share);
    };
    storeFilesInChunks(core);
    readLibrariesInLargeWindows(core);
});

// The package's scratch files (its database, the sorts SQLite spills to
// files, the zip) hold hundreds of megabytes at 1,000,000 entries. MEMFS
// keeps a file in one array, copied whole into a larger one as it grows, and
// up to an eighth larger than it holds: here a file is a list of chunks of
// 16 MB instead, so that no file is ever copied to grow, and each holds at
// most part of its last chunk unused. A chunk starts small (a file of a few
// pages stays small) and doubles up to its full size. Parts never written
// read as zeros, as in a sparse file.
const chunkSize = 16 * 1024 * 1024;
function storeFilesInChunks(module) {
    const MEMFS = module.MEMFS;
    // Chunk `index` of `node`, able to hold `end` bytes.
    const chunkFor = (node, index, end) => {
        const chunks = node.chunks || (node.chunks = []);
        const chunk = chunks[index];
        if (chunk && chunk.length >= end) return chunk;
        const grown = new Uint8Array(Math.min(chunkSize, Math.max(end, chunk ? chunk.length * 2 : 65536)));
        if (chunk) grown.set(chunk);
        chunks[index] = grown;
        return grown;
    };
    // Calls `part(chunkIndex, within, at, count)` for each piece of the byte
    // range [position, position + length) that lies in one chunk; `at` counts
    // from the range's start.
    const eachPart = (position, length, part) => {
        for (let at = 0; at < length;) {
            const index = Math.floor((position + at) / chunkSize);
            const within = position + at - index * chunkSize;
            const count = Math.min(length - at, chunkSize - within);
            part(index, within, at, count);
            at += count;
        }
    };
    const read = (node, buffer, offset, length, position) => {
        const size = Math.max(0, Math.min(node.usedBytes - position, length));
        eachPart(position, size, (index, within, at, count) => {
            const chunk = node.chunks && node.chunks[index];
            const held = chunk ? Math.max(0, Math.min(count, chunk.length - within)) : 0;
            if (held > 0) buffer.set(chunk.subarray(within, within + held), offset + at);
            if (held < count) buffer.fill(0, offset + at + held, offset + at + count);
        });
        return size;
    };
    // The operations new files take (MEMFS copied them into this table when
    // its first file was made).
    const fileOperations = MEMFS.ops_table.file.stream;
    fileOperations.read = (stream, buffer, offset, length, position) =>
        read(stream.node, buffer, offset, length, position);
    fileOperations.write = (stream, buffer, offset, length, position) => {
        const node = stream.node;
        node.timestamp = Date.now();
        eachPart(position, length, (index, within, at, count) => {
            chunkFor(node, index, within + count).set(buffer.subarray(offset + at, offset + at + count), within);
        });
        node.usedBytes = Math.max(node.usedBytes, position + length);
        return length;
    };
    // Space is taken as it is written.
    MEMFS.expandFileStorage = () => {};
    MEMFS.resizeFileStorage = (node, size) => {
        const chunks = node.chunks || (node.chunks = []);
        chunks.length = Math.min(chunks.length, Math.ceil(size / chunkSize));
        const last = chunks[Math.floor(size / chunkSize)];
        if (last) last.fill(0, Math.min(last.length, size % chunkSize));
        node.usedBytes = size;
    };
    MEMFS.getFileDataAsTypedArray = (node) => {
        const data = new Uint8Array(node.usedBytes);
        read(node, data, 0, node.usedBytes, 0);
        return data;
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
    opened = false;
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
    opened = true;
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

// One run of the core into the output device: its pieces, or the failure.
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
    return { pieces, entries: answer.entries };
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
        files.push({ name: targetName(group[0].name, suffix), pieces: run.pieces });
    }
    progress = null;
    // The pieces go to the page without a copy; the page makes the Blob,
    // which a worker makes several times slower.
    postMessage({ type: 'done', files, entries: entryCount },
        files.flatMap((file) => file.pieces.map((piece) => piece.buffer)));
}

// WebAssembly runs first as the browser's quick baseline compiler made it,
// and what runs often is optimized as it goes: a first conversion would run
// two to three times as slowly as the next. A small library converted into
// every format as the page opens has the core's busy code optimized before
// the first 生成 (every worker of the page shares the optimized code).
function warmUp(records) {
    const library = new Uint8Array(headerSize + records * recordSize);
    const putText = (text, at) => {
        for (let index = 0; index < text.length; ++index) library[at + index] = text.charCodeAt(index);
    };
    for (let index = 0; index < records; ++index) {
        const at = headerSize + index * recordSize;
        putText(`word${(index * 7919) % 100003}`, at);
        library.set([0xC6, 0xBB, 0xB9, 0xFB], at + meaningAt); // 苹果, in GBK
        putText(` n. ${index}`, at + meaningAt + 4);
    }
    core.FS.writeFile(warmUpLibrary, library);
    for (const format of ['apkg', 'emc', 'anki', 'words', 'tsv']) {
        call('cikuConvert', ['number', 'string', 'string', 'string'], [session, warmUpLibrary, format, '/dev/null']);
    }
    core.FS.unlink(warmUpLibrary);
}

onmessage = async (event) => {
    const message = event.data;
    if (message.type === 'core') {
        receiveCompiled(message.module);
        return;
    }
    try {
        await coreReady;
        if (message.type === 'warm') warmUp(message.records);
        else if (message.type === 'open') open(message.files);
        else if (message.type === 'hold') open(message.files, true);
        else if (message.type === 'entries') entries(message.library, message.first, message.count);
        else if (message.type === 'convert') {
            if (!message.held || !opened) open(message.files, true);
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
