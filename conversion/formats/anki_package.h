// The Anki package (.apkg): what every Anki since 2.1 imports with a
// double-click. A zip holding "collection.anki2", an SQLite database at
// schema 11 (tables col, notes, cards, revlog and graves, with Anki's
// indexes), and "media", the empty map "{}". One note type of ciku's own, a
// deck per library, a note and one new card per entry with a word, the cards
// due in the order of the libraries and their entries.
#pragma once

#include "generation_run.h"
#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace ciku {

// The name gds2emc gives the package when no target is named: SOURCE.apkg.
inline constexpr std::string_view ankiPackageSuffix = ".apkg";

// ciku's note type: the same id in every package, so that Anki finds it
// again on every import; a name of its own, so that Anki never takes it for
// the user's "Basic" and renames it.
inline constexpr std::int64_t ankiNoteTypeId = 1'734'000'000'024;
inline constexpr std::string_view ankiNoteTypeName = "ciku \xE5\x8D\x95\xE8\xAF\x8D";   // "ciku 单词"
inline constexpr std::string_view ankiWordFieldName = "\xE5\x8D\x95\xE8\xAF\x8D";      // 单词
inline constexpr std::string_view ankiMeaningFieldName = "\xE9\x87\x8A\xE4\xB9\x89";   // 释义

// The package as a target of the generation run. The database is built in a
// private temporary folder, then packed into a zip there, and only then
// handed on: memory stays the same at any size. Counts: entries that held
// bytes that are not GBK (formatCount) and entries without a word, left out
// (leftOutCount).
class TAnkiPackageFormat final : public TTargetFormat {
public:
    // Temporary files are recorded in `temporaryFiles`, if given, while they exist.
    explicit TAnkiPackageFormat(platform::TTemporaryFiles* temporaryFiles = nullptr);
    ~TAnkiPackageFormat() override;
    TAnkiPackageFormat(const TAnkiPackageFormat&) = delete;
    TAnkiPackageFormat& operator=(const TAnkiPackageFormat&) = delete;

    std::error_code appendHeader(const TLibraryInfo& library, std::string& out) override;
    void appendEntry(const TWordEntryView& entry, std::size_t index, std::string& out) override;
    std::error_code finish(const TWriteBytes& write) override;
    bool holdsSeveralLibraries() const override { return true; }
    std::size_t formatCount() const override;
    std::size_t leftOutCount() const override;

private:
    struct TState;
    platform::TTemporaryFiles* temporaryFiles_;
    std::unique_ptr<TState> state_; // what one run builds
};

// SQLite's result codes as reasons; each compares equal to the nearest
// portable one (a full disk, no memory, an input/output error).
const std::error_category& sqliteCategory();

} // namespace ciku
