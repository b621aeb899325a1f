#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <fcntl.h>
#include <iconv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ciku::platform {

namespace {

class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~IconvHandle()
    {
        if (valid())
            iconv_close(handle_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

} // namespace

FileHandle openForReading(const std::filesystem::path& path, std::error_code& error)
{
    FileHandle file{std::fopen(path.c_str(), "rb")};
    error = file ? std::error_code{} : lastFileError();
    return file;
}

FileHandle createNewFile(const std::filesystem::path& path, std::error_code& error)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        error = lastFileError();
        return {};
    }
    FileHandle file{::fdopen(descriptor, "wb")};
    if (!file) {
        error = lastFileError();
        ::close(descriptor);
        return {};
    }
    error.clear();
    return file;
}

bool seekTo(std::FILE* file, std::uint64_t offset)
{
    return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::error_code lastFileError()
{
    return {errno, std::generic_category()};
}

bool isSameFile(const std::filesystem::path& first, const std::filesystem::path& second)
{
    std::error_code error;
    return std::filesystem::equivalent(first, second, error) && !error;
}

std::filesystem::file_status fileStatus(const std::filesystem::path& path, std::error_code& error)
{
    return std::filesystem::status(path, error);
}

bool mayWriteExistingFile(const std::filesystem::path& path)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    // The superuser passes access(), so also look at the write bits themselves.
    const bool hasAnyWriteBit = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    return hasAnyWriteBit && ::access(path.c_str(), W_OK) == 0;
}

std::error_code copyFileAttributes(const std::filesystem::path& model,
                                   const std::filesystem::path& target)
{
    struct stat info{};
    if (::stat(model.c_str(), &info) != 0 || ::chmod(target.c_str(), info.st_mode & 07777) != 0)
        return lastFileError();
    return {};
}

std::error_code replaceFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return lastFileError();
    return {};
}

TransferMemory allocateTransferMemory(std::size_t size)
{
    // A large page is 2 MiB on the common systems; memory aligned to it and
    // advised can be backed by one.
    constexpr std::size_t largePage = std::size_t{2} << 20;
    const std::size_t rounded = (size + largePage - 1) / largePage * largePage;
    auto* memory = static_cast<char*>(std::aligned_alloc(largePage, rounded));
    if (!memory)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    return TransferMemory(memory);
}

void TransferMemoryDeleter::operator()(char* memory) const noexcept
{
    std::free(memory);
}

std::string decodeGbkToUtf8(std::string_view gbk)
{
    std::string utf8;
    utf8.reserve(gbk.size() * 3 / 2 + 4);
    const IconvHandle converter("UTF-8", "CP936");
    if (!converter.valid()) {
        // Without a converter, keep ASCII readable and mark everything else.
        for (const char byte : gbk) {
            if (static_cast<unsigned char>(byte) < 0x80)
                utf8 += byte;
            else
                utf8 += replacementCharacter;
        }
        return utf8;
    }

    char* input = const_cast<char*>(gbk.data());
    std::size_t inputLeft = gbk.size();
    char chunk[256];
    while (inputLeft > 0) {
        char* output = chunk;
        std::size_t outputLeft = sizeof chunk;
        const std::size_t result = iconv(converter.get(), &input, &inputLeft, &output, &outputLeft);
        utf8.append(chunk, static_cast<std::size_t>(output - chunk));
        if (result != static_cast<std::size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // An invalid or incomplete sequence: mark one byte and go on after it.
        utf8 += replacementCharacter;
        ++input;
        --inputLeft;
        iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    }
    return utf8;
}

std::filesystem::path pathFromArgument(std::string_view argument)
{
    return std::filesystem::path(argument);
}

std::string pathForDisplay(const std::filesystem::path& path)
{
    // File names on this system are already bytes of the terminal's encoding.
    return path.string();
}

} // namespace ciku::platform
