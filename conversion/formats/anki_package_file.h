// The Anki package (.apkg): what every Anki since 2.1 imports with a
// double-click. A zip holding "collection.anki2", an SQLite database at
// schema 11 (tables col, notes, cards, revlog and graves, with Anki's
// indexes), and "media", the empty map "{}". One note type of ciku's own, a
// deck per library, a note and one new card per entry with a word, the cards
// due in the order of the libraries and their entries.
#pragma once

#include "formats/text_format.h"
#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace ciku {

// The package as a target of the generation run. The database is built in a
// scratch file of the folder for temporary files (platform::TScratchFolder),
// then packed into a zip in another, and only then handed on: memory stays
// the same at any size. An entry without a word is left out.
class TAnkiPackageFormat final : public TTextFormat {
public:
    // Temporary files are recorded in `temporaryFiles`, if given, while they exist.
    explicit TAnkiPackageFormat(platform::TTemporaryFiles* temporaryFiles = nullptr);
    ~TAnkiPackageFormat() override;
    TAnkiPackageFormat(const TAnkiPackageFormat&) = delete;
    TAnkiPackageFormat& operator=(const TAnkiPackageFormat&) = delete;

    std::error_code appendHeader(const TLibraryInfo& library, std::string& out) override;
    void appendEntry(const TWordEntryView& entry, std::string& out) override;
    std::error_code finish(const TWriteBytes& write) override;
    void discard() noexcept override;
    std::filesystem::path faultyScratchFolder() const override;

private:
    struct TState;
    platform::TTemporaryFiles* temporaryFiles_;
    std::unique_ptr<TState> state_; // what one run builds
};

} // namespace ciku
