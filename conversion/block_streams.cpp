/*
 * Moves file data on a second thread, so reading or writing overlaps the caller's work.
 * ReadAheadStream's thread fills a ring of slots with blocks of blockSize bytes, and next() hands
 * them out in order; a block shorter than blockSize is the last one. WriteBehindStream keeps one
 * pending buffer, which write() swaps with the caller's and its thread writes out. Each class
 * guards its shared flags and its error with one mutex and condition variable, and its destructor
 * sets stopping_ and joins the thread.
 */
#include "block_streams.h"

#include "platform.h"

namespace ciku {

ReadAheadStream::ReadAheadStream(std::FILE* file, std::size_t blockSize)
    : file_(file), blockSize_(blockSize), thread_([this] { readBlocks(); })
{
}

ReadAheadStream::~ReadAheadStream()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ReadAheadStream::readBlocks()
{
    for (std::size_t index = 0;; index = (index + 1) % slots_.size()) {
        Slot& slot = slots_[index];
        {
            std::unique_lock lock(mutex_);
            // Once the ring is full, sleep until half of it is free again, so
            // the two threads wake each other a few times per ring, not per block.
            if (slot.filled)
                changed_.wait(lock, [&] { return stopping_ || filledSlots_ <= slots_.size() / 2; });
            if (stopping_)
                return;
        }
        // The slot is empty, so the consumer does not touch it until it is filled.
        if (!slot.bytes)
            slot.bytes = std::make_unique_for_overwrite<char[]>(blockSize_);
        const std::size_t obtained = std::fread(slot.bytes.get(), 1, blockSize_, file_);
        // A short read ends the stream, at end of file or on an error. The error is kept only when
        // ferror reports one, and the reader thread then returns.
        const bool last = obtained < blockSize_;
        const std::error_code error = last && std::ferror(file_) ? platform::lastFileError() : std::error_code{};
        {
            const std::lock_guard lock(mutex_);
            slot.size = obtained;
            slot.last = last;
            slot.filled = true;
            ++filledSlots_;
            if (error)
                error_ = error;
        }
        changed_.notify_all();
        if (last)
            return;
    }
}

std::span<const char> ReadAheadStream::next()
{
    std::unique_lock lock(mutex_);
    // The span returned by the previous call stays valid until now, when its slot is freed.
    // Falling to exactly half wakes the reader, matching its wait.
    if (consumerHoldsSlot_) {
        slots_[consumerSlot_].filled = false;
        consumerSlot_ = (consumerSlot_ + 1) % slots_.size();
        consumerHoldsSlot_ = false;
        if (--filledSlots_ == slots_.size() / 2)
            changed_.notify_all();
    }
    // After the last block, each further call returns an empty span.
    if (ended_)
        return {};
    Slot& slot = slots_[consumerSlot_];
    changed_.wait(lock, [&] { return slot.filled; });
    consumerHoldsSlot_ = true;
    ended_ = slot.last;
    return {slot.bytes.get(), slot.size};
}

std::error_code ReadAheadStream::error() const
{
    const std::lock_guard lock(mutex_);
    return error_;
}

WriteBehindStream::WriteBehindStream(std::FILE* file, std::size_t blockCapacity)
    : file_(file), pending_(std::make_unique_for_overwrite<char[]>(blockCapacity)),
      thread_([this] { writeBlocks(); })
{
}

WriteBehindStream::~WriteBehindStream()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void WriteBehindStream::writeBlocks()
{
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || busy_; });
            // Stopping never drops a block handed over before it: that block is written first, and
            // the loop ends only when nothing is pending.
            if (!busy_)
                return;
        }
        // While busy, the pending block belongs to this thread alone.
        std::error_code error;
        if (pendingSize_ > 0 && std::fwrite(pending_.get(), 1, pendingSize_, file_) != pendingSize_)
            error = platform::lastFileError();
        {
            const std::lock_guard lock(mutex_);
            busy_ = false;
            if (error && !error_)
                error_ = error;
        }
        changed_.notify_all();
    }
}

std::error_code WriteBehindStream::write(std::unique_ptr<char[]>& block, std::size_t size)
{
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !busy_; });
        if (error_)
            return error_;
        // The swap hands the caller back the buffer just written, to fill next. After an error the
        // caller keeps its block, and every later write returns that error.
        pending_.swap(block);
        pendingSize_ = size;
        busy_ = true;
    }
    changed_.notify_all();
    return {};
}

std::error_code WriteBehindStream::finish()
{
    std::unique_lock lock(mutex_);
    // Waits until the last handed block is written, then returns the first error any write met, or
    // none.
    changed_.wait(lock, [&] { return !busy_; });
    return error_;
}

} // namespace ciku
