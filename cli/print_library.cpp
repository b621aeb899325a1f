#include "print_library.h"

#include "command_output.h"
#include "gds2emc.h"
#include "gds_reader.h"
#include "platform/platform.h"
#include "terminal_text.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

namespace ciku::cli {

namespace {

namespace fs = std::filesystem;

// The title as one line; false when it could not be written.
bool printTitle(const TGdsReader& reader, platform::TGbkDecoder& decoder, std::ostream& out, std::ostream& err)
{
    std::string decoded;
    decoder.decode(reader.libraryTitle(), decoded);
    return writeLine(out, err, escapeControls(decoded), true);
}

// Every entry as word, TAB, meaning, one a line; false when one could not be
// written.
bool printEntries(TGdsReader& reader, platform::TGbkDecoder& decoder, std::ostream& out, std::ostream& err)
{
    TWordEntry entry;
    std::string both;
    std::string decoded;
    std::string line;
    while (reader.nextEntry(entry)) {
        // One decoding for both texts: they end at their first 0 byte, so
        // a 0 between them comes out as the one 0 of the decoded text,
        // and it can never be the second byte of a character.
        both.assign(entry.word).append(1, '\0').append(entry.meaning);
        decoded.clear();
        decoder.decode(both, decoded);
        const std::string_view texts = decoded;
        const std::size_t split = std::min(texts.find('\0'), texts.size());
        line.assign(escapeControls(texts.substr(0, split)))
            .append(1, '\t')
            .append(escapeControls(texts.substr(std::min(split + 1, texts.size()))));
        if (!writeLine(out, err, line, false))
            return false;
    }
    return true;
}

// Library text for the terminal: decoded from GBK first, so that a second
// byte of a character that happens to be 0x5C is never taken for a backslash.
int printTexts(const fs::path& source, TMode mode, std::ostream& out, std::ostream& err)
{
    // The converter before the library: under a tight limit on open files it
    // needs a descriptor for a moment, the library one for the whole run.
    platform::TGbkDecoder decoder;
    if (const std::error_code error = decoder.openError()) {
        reportFailure(err, source, "cannot open the GBK converter: " + error.message());
        return exitSomeFileFailed;
    }
    TReadBuffers buffers;
    TGdsReader reader(buffers);
    if (!reader.openLibrary(source)) {
        reportFailure(err, source, reader.openError().message());
        return exitSomeFileFailed;
    }
    reader.readHeader();
    const bool written = mode == TMode::title ? printTitle(reader, decoder, out, err)
                                              : printEntries(reader, decoder, out, err);
    if (!written)
        return exitSomeFileFailed;
    if (reader.readError()) {
        reportFailure(err, source, reader.readError().message());
        return exitSomeFileFailed;
    }
    return finishOutput(out, err) ? exitSuccess : exitSomeFileFailed;
}

} // namespace

int printLibrary(const TRequest& request, std::ostream& out, std::ostream& err)
{
    const fs::path& source = request.sources.front();
    try {
        return printTexts(source, request.mode, out, err);
    } catch (const std::bad_alloc&) {
        // Under a tight memory limit: a failure that says so, not an abort.
        // What was taken is given back by now, so the report itself fits.
        reportFailure(err, source, std::make_error_code(std::errc::not_enough_memory).message());
        return exitSomeFileFailed;
    }
}

} // namespace ciku::cli
