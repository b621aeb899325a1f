// The web's fstat, for emscripten's JavaScript library: emscripten looks an
// open file up again by the name it was opened with, so a scratch file,
// whose name is removed as soon as it is open, could no longer tell its
// size. Ask the open file's own node instead, as a system's fstat does.
mergeInto(LibraryManager.library, {
    __syscall_fstat64: function (fd, buf) {
        var stream = SYSCALLS.getStreamFromFD(fd);
        var node = stream.node;
        return SYSCALLS.doStat(function () { return node.node_ops.getattr(node); }, stream.path, buf);
    },
});
