// Large-block file transfer on a helper thread, so that reading the next block
// or writing the last one overlaps with the conversion work in between.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>

namespace ciku {

// Reads a file ahead in blocks while the caller works on the previous ones.
class ReadAheadStream {
public:
    ReadAheadStream(std::FILE* file, std::size_t blockSize);
    ~ReadAheadStream();
    ReadAheadStream(const ReadAheadStream&) = delete;
    ReadAheadStream& operator=(const ReadAheadStream&) = delete;

    // The next block of the file: empty at its end or after a read error.
    // Valid until the next call.
    std::span<const char> next();

    // Why reading stopped early, once next() has returned an empty block.
    std::error_code error() const;

private:
    struct Slot {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        bool filled = false;
        bool last = false;
    };

    void readBlocks();

    std::FILE* file_;
    std::size_t blockSize_;
    std::array<Slot, 8> slots_;
    std::size_t filledSlots_ = 0;
    std::size_t consumerSlot_ = 0;
    bool consumerHoldsSlot_ = false;
    bool ended_ = false;
    bool stopping_ = false;
    std::error_code error_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_; // last: starts once everything above exists
};

// Writes blocks to a file while the caller fills the next one.
class WriteBehindStream {
public:
    WriteBehindStream(std::FILE* file, std::size_t blockCapacity);
    ~WriteBehindStream();
    WriteBehindStream(const WriteBehindStream&) = delete;
    WriteBehindStream& operator=(const WriteBehindStream&) = delete;

    // Takes the first `size` bytes of `block` for writing and gives back an
    // empty buffer of the same capacity in its place. Returns the error of an
    // earlier write, if any; then nothing is taken.
    std::error_code write(std::unique_ptr<char[]>& block, std::size_t size);

    // Waits until everything handed over is written; the first write error.
    std::error_code finish();

private:
    void writeBlocks();

    std::FILE* file_;
    std::unique_ptr<char[]> pending_;
    std::size_t pendingSize_ = 0;
    bool busy_ = false;
    bool stopping_ = false;
    std::error_code error_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_; // last: starts once everything above exists
};

} // namespace ciku
