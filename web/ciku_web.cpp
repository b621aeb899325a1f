// The page's way into the conversion core, compiled to WebAssembly and run in
// a Web Worker (page/worker.js). The worker puts the chosen libraries in its
// file system under their own names and modification times, as the system
// gives them to gds2emc, and calls these functions; each answers in JSON,
// which stays valid until the next call on the same session.
#include "format_choice.h"
#include "gds_reader.h"
#include "generation_run.h"
#include "platform/platform.h"

#include <emscripten/emscripten.h>

#include <fcntl.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

// How far a run is, told to the worker as the run goes (worker.js words it
// for the page's progress bar): the entries read so far, then the share of
// the format's own work after the last entry.
EM_JS(void, tellEntriesDone, (double done), { Module["cikuEntriesDone"](done); });
EM_JS(void, tellFinishing, (double share), { Module["cikuFinishing"](share); });

namespace {

namespace fs = std::filesystem;

// What one page keeps between calls: the read buffers and the last answer.
struct TWebSession {
    ciku::TReadBuffers buffers;
    std::string answer;
};

void appendJsonString(std::string& json, std::string_view utf8)
{
    json += '"';
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            static constexpr char hex[] = "0123456789abcdef";
            json += "\\u00";
            json += hex[byte >> 4];
            json += hex[byte & 15];
        } else {
            json += c;
        }
    }
    json += '"';
}

// The portable name of `error`, which the page words in Chinese as the
// window does; else the error's own message.
std::string reasonName(std::error_code error)
{
    if (error.category() == ciku::fileErrorCategory())
        return "file-" + std::to_string(error.value());
    static const std::pair<std::errc, const char*> known[] = {
        {std::errc::no_such_file_or_directory, "no_such_file_or_directory"},
        {std::errc::permission_denied, "permission_denied"},
        {std::errc::operation_not_permitted, "operation_not_permitted"},
        {std::errc::read_only_file_system, "read_only_file_system"},
        {std::errc::is_a_directory, "is_a_directory"},
        {std::errc::not_a_directory, "not_a_directory"},
        {std::errc::no_space_on_device, "no_space_on_device"},
        {std::errc::filename_too_long, "filename_too_long"},
        {std::errc::io_error, "io_error"},
        {std::errc::file_too_large, "file_too_large"},
        {std::errc::not_enough_memory, "not_enough_memory"},
        {std::errc::too_many_files_open, "too_many_files_open"},
        {std::errc::operation_canceled, "operation_canceled"},
    };
    for (const auto& [condition, name] : known) {
        if (error == condition)
            return name;
    }
    return error.message();
}

std::vector<fs::path> linesAsPaths(std::string_view lines)
{
    std::vector<fs::path> paths;
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        paths.emplace_back(lines.substr(0, end));
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    }
    return paths;
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void* cikuNewSession()
{
    return new TWebSession;
}

// {"title":..., "records":N, "size":N, "wholeHeader":bool, "leftOver":N} of
// the library at `path`, or {"error":reason}.
EMSCRIPTEN_KEEPALIVE const char* cikuLibrary(void* session, const char* path)
{
    auto& web = *static_cast<TWebSession*>(session);
    std::string& json = web.answer;
    json.clear();
    ciku::TGdsReader reader(web.buffers);
    if (!reader.openLibrary(path)) {
        json = "{\"error\":";
        appendJsonString(json, reasonName(reader.openError()));
        json += '}';
        return json.c_str();
    }
    ciku::platform::TFileVersion version;
    static_cast<void>(ciku::platform::fileVersion(reader.file(), version));
    reader.readHeader();
    const ciku::TLibraryShape shape = ciku::libraryShape(version.size);
    json = "{\"title\":";
    appendJsonString(json, ciku::platform::decodeGbkToUtf8(reader.libraryTitle()));
    json += ",\"records\":" + std::to_string(shape.records) + ",\"size\":" + std::to_string(version.size) +
            ",\"wholeHeader\":" + (shape.wholeHeader ? "true" : "false") +
            ",\"leftOver\":" + std::to_string(shape.leftOver) + '}';
    return json.c_str();
}

// [[word, meaning], ...]: up to `count` entries from entry `first` on, as the
// window's list shows them.
EMSCRIPTEN_KEEPALIVE const char* cikuEntries(void* session, const char* path, double first, int count)
{
    auto& web = *static_cast<TWebSession*>(session);
    std::string& json = web.answer;
    json = "[";
    ciku::TGdsReader reader(web.buffers);
    ciku::platform::TGbkDecoder decoder;
    std::string text;
    ciku::TWordEntryView entry;
    if (reader.openLibrary(path) && reader.seekEntry(static_cast<std::uint64_t>(first))) {
        for (int index = 0; index < count && reader.nextEntry(entry); ++index) {
            json += index == 0 ? "[" : ",[";
            text.clear();
            decoder.decode(entry.word, text);
            appendJsonString(json, text);
            json += ',';
            text.clear();
            decoder.decode(entry.meaning, text);
            appendJsonString(json, text);
            json += ']';
        }
    }
    json += ']';
    return json.c_str();
}

// Converts the libraries at `sources` (one path a line, in order) into
// `format` (gds2emc's --to name), written to the file system's device at
// `targetPath`, whose writes the worker gathers into the download.
// {"entries":N} on success, else {"failedFile":..., "reason":..., "outcome":N}.
EMSCRIPTEN_KEEPALIVE const char* cikuConvert(void* session, const char* sources, const char* format,
                                             const char* targetPath)
{
    auto& web = *static_cast<TWebSession*>(session);
    std::string& json = web.answer;
    const ciku::TFormatChoice* choice = ciku::formatNamed(format);
    const ciku::platform::TFile target{::open(targetPath, O_WRONLY | O_CLOEXEC)};
    ciku::TConversionResult result;
    if (!choice || !target) {
        result.outcome = ciku::TConversionResult::TOutcome::writeFailed;
        result.failedFile = targetPath;
        result.reason = std::make_error_code(std::errc::invalid_argument);
    } else {
        try {
            const std::vector<fs::path> paths = linesAsPaths(sources);
            const std::unique_ptr<ciku::TTargetFormat> made = choice->make(nullptr);
            // Never stopped: a cancelled run ends with its worker.
            ciku::TRunObserver observer;
            observer.entriesDone = [](std::uint64_t done) { tellEntriesDone(static_cast<double>(done)); };
            observer.finishing = [](double share) { tellFinishing(share); };
            result = ciku::convertLibrariesToStream(paths, target, targetPath, *made, web.buffers, &observer);
        } catch (const std::bad_alloc&) {
            result.outcome = ciku::TConversionResult::TOutcome::writeFailed;
            result.failedFile = targetPath;
            result.reason = std::make_error_code(std::errc::not_enough_memory);
        }
    }
    if (result.succeeded()) {
        json = "{\"entries\":" + std::to_string(result.entryCount) + '}';
        return json.c_str();
    }
    json = "{\"failedFile\":";
    appendJsonString(json, result.failedFile.string());
    json += ",\"reason\":";
    appendJsonString(json, reasonName(result.reason));
    json += ",\"outcome\":" + std::to_string(static_cast<int>(result.outcome)) + '}';
    return json.c_str();
}

} // extern "C"
