// Builds ".gds" library bytes for tests, field by field, so each test shows
// exactly which bytes it feeds the reader.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace ciku::test_support {

class LibraryBuilder {
public:
    LibraryBuilder() : bytes_(290, '\0')
    {
        // Uninterpreted header ranges hold junk that must never show.
        std::fill(bytes_.begin(), bytes_.begin() + 12, '\xEE');
        std::fill(bytes_.begin() + 32, bytes_.begin() + 50, '\xEE');
        std::fill(bytes_.begin() + 58, bytes_.end(), '\xEE');
    }

    // Header bytes 12..31 (at most 20 bytes; the rest stays 0).
    LibraryBuilder& titleFirstPart(std::string_view text) { return put(12, text.substr(0, 20)); }
    // Header bytes 50..57 (at most 8 bytes; the rest stays 0).
    LibraryBuilder& titleSecondPart(std::string_view text) { return put(50, text.substr(0, 8)); }

    // One record: raw bytes of the word field (30 bytes at 0) and of the
    // meaning field (40 bytes at 60); unused bytes are 0, the uninterpreted
    // ranges hold junk.
    LibraryBuilder& record(std::string_view wordField, std::string_view meaningField)
    {
        std::string record(128, '\xDD');
        std::fill(record.begin(), record.begin() + 30, '\0');
        std::fill(record.begin() + 60, record.begin() + 100, '\0');
        std::copy_n(wordField.begin(), std::min<std::size_t>(wordField.size(), 30), record.begin());
        std::copy_n(meaningField.begin(), std::min<std::size_t>(meaningField.size(), 40),
                    record.begin() + 60);
        bytes_ += record;
        return *this;
    }

    LibraryBuilder& trailingBytes(std::size_t count)
    {
        bytes_.append(count, 'T');
        return *this;
    }

    LibraryBuilder& truncateTo(std::size_t size)
    {
        bytes_.resize(size);
        return *this;
    }

    const std::string& bytes() const { return bytes_; }

private:
    LibraryBuilder& put(std::size_t offset, std::string_view text)
    {
        std::copy(text.begin(), text.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
        return *this;
    }

    std::string bytes_;
};

inline void writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Names of everything in `folder`, sorted.
std::string listing(const std::filesystem::path& folder);

// A fresh empty folder per test, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
    // Names of everything in the folder, sorted.
    std::string listing() const;

private:
    std::filesystem::path path_;
};

} // namespace ciku::test_support
