#include "options.h"

#include "command_output.h"
#include "platform/platform.h"
#include "terminal_text.h"

#include <algorithm>
#include <iterator>

#include <getopt.h>

namespace ciku::cli {

namespace {

// Every option of the command, one row each. A new option gets a row here and
// a case in applyOption.
enum class TOption { output, to, noSync, title, list, help, version };

struct TOptionRow {
    TOption option;
    char shortName;             // 0: only the long name
    const char* longName;       // without the leading "--"
    std::string_view valueName; // empty: takes no value
};

constexpr TOptionRow optionTable[] = {
    {TOption::output, 'o', "output", "TARGET"},
    {TOption::to, 0, "to", "FORMAT"},
    {TOption::noSync, 0, "no-sync", ""},
    {TOption::title, 0, "title", ""},
    {TOption::list, 0, "list", ""},
    {TOption::help, 'h', "help", ""},
    {TOption::version, 0, "version", ""},
};

struct TScannedOption {
    const TOptionRow* row = nullptr;
    std::string value;
    std::string problem; // set instead of `row` for a usage mistake
};

// Reads the options by getopt_long's rules, the ones users know from other
// commands: "-oFILE" and "-o FILE", "--output=FILE" and "--output FILE", a
// long name cut short while it stays unique ("--out"), options before, between
// or after the SOURCEs, "--" to end them and "-" as an operand. getopt_long
// keeps its place in the C library's globals; each scanner starts it afresh.
class TOptionScanner {
public:
    explicit TOptionScanner(std::span<const std::string> arguments)
    {
        storage_.reserve(arguments.size() + 1);
        storage_.emplace_back(programName);
        storage_.insert(storage_.end(), arguments.begin(), arguments.end());
        for (std::string& argument : storage_)
            argv_.push_back(argument.data());
        argv_.push_back(nullptr);

        // A leading ':' tells a missing value (':') from an unknown option ('?').
        shortOptions_ += ':';
        for (std::size_t i = 0; i < std::size(optionTable); ++i) {
            const TOptionRow& row = optionTable[i];
            const bool takesValue = !row.valueName.empty();
            if (row.shortName != 0) {
                shortOptions_ += row.shortName;
                if (takesValue)
                    shortOptions_ += ':';
            }
            // Long names answer with codes of their own, above every byte, so
            // that a mistake in "--help=x" is not taken for one in "-h".
            longOptions_.push_back(
                {row.longName, takesValue ? required_argument : no_argument, nullptr, longCodeBase + static_cast<int>(i)});
        }
        longOptions_.push_back({nullptr, 0, nullptr, 0});

        optind = 0; // 0, not 1: glibc then also forgets what an earlier scan left
        opterr = 0; // mistakes are reported in the command's own words
    }

    // The next option in the arguments, or nothing once only SOURCEs are left.
    std::optional<TScannedOption> next()
    {
        const int code = getopt_long(argumentCount(), argv_.data(), shortOptions_.c_str(), longOptions_.data(),
                                     nullptr);
        if (code == -1)
            return std::nullopt;
        TScannedOption scanned;
        if (code == ':') {
            // The BSD getopt_long of mingw-w64 also answers ':' for a value
            // given to an option that takes none ("--title=yes").
            const TOptionRow& row = *rowFor(optopt);
            scanned.problem = spelling(row, optopt) +
                              (row.valueName.empty() ? " takes no value" : " needs a " + std::string(row.valueName));
        } else if (code == '?') {
            scanned.problem = mistakeText();
        } else {
            scanned.row = rowFor(code);
            if (!scanned.row->valueName.empty())
                scanned.value = optarg;
        }
        return scanned;
    }

    // The SOURCEs, in their order; once next() has returned nothing.
    std::vector<std::string> operands() const
    {
        return {argv_.begin() + std::min(optind, argumentCount()), argv_.begin() + argumentCount()};
    }

private:
    static constexpr int longCodeBase = 0x100;

    int argumentCount() const { return static_cast<int>(storage_.size()); }

    static const TOptionRow* rowFor(int code)
    {
        if (code >= longCodeBase)
            return &optionTable[code - longCodeBase];
        for (const TOptionRow& row : optionTable) {
            if (row.shortName != 0 && row.shortName == code)
                return &row;
        }
        return nullptr;
    }

    // The option as the user wrote it: "-o" or "--output".
    static std::string spelling(const TOptionRow& row, int code)
    {
        if (code >= longCodeBase)
            return std::string("--") + row.longName;
        return std::string{'-', row.shortName};
    }

    std::string mistakeText() const
    {
        if (optopt != 0 && optopt < longCodeBase)
            return "unknown option '-" + escapeControls(std::string(1, static_cast<char>(optopt))) + "'";
        // A long option: getopt_long has moved past the argument that holds it.
        const std::string_view argument = argv_[static_cast<std::size_t>(optind - 1)];
        if (optopt >= longCodeBase)
            return spelling(*rowFor(optopt), optopt) + " takes no value";
        const std::string_view name = argument.substr(2, argument.find('=') - 2);
        std::string candidates;
        for (const TOptionRow& row : optionTable) {
            if (std::string_view(row.longName).starts_with(name))
                candidates += std::string(candidates.empty() ? "" : ", ") + "--" + row.longName;
        }
        if (!name.empty() && candidates.find(',') != std::string::npos)
            return "option '" + escapeControls(argument) + "' is ambiguous: " + candidates;
        return "unknown option '" + escapeControls(argument) + "'";
    }

    std::vector<std::string> storage_;
    std::vector<char*> argv_;
    std::string shortOptions_;
    std::vector<option> longOptions_;
};

// What the options so far have set, for the mistakes of setting it twice.
struct TOptionsGiven {
    bool format = false;
    bool mode = false;
};

// Every format's name, as a mistake in --to lists them: "emc, apkg, ... or tsv".
std::string formatNames()
{
    const std::span<const TFormatChoice> choices = formatChoices();
    std::string names;
    for (std::size_t index = 0; index < choices.size(); ++index) {
        if (index > 0)
            names += index + 1 == choices.size() ? " or " : ", ";
        names += choices[index].name;
    }
    return names;
}

// Applies one option to `request`; the mistake when it is one.
std::string applyOption(const TScannedOption& scanned, TRequest& request, TOptionsGiven& given)
{
    switch (scanned.row->option) {
    case TOption::help:
        request.mode = TMode::help;
        return {};
    case TOption::version:
        request.mode = TMode::version;
        return {};
    case TOption::output:
        if (request.target)
            return "-o given more than once";
        if (scanned.value.empty())
            return "the TARGET of -o is empty: name a file, or - for standard output";
        request.target = platform::pathFromArgument(scanned.value);
        return {};
    case TOption::to:
        if (given.format)
            return "--to given more than once";
        given.format = true;
        if (const TFormatChoice* choice = formatNamed(scanned.value)) {
            request.format = choice;
            return {};
        }
        return "unknown FORMAT '" + escapeControls(scanned.value) + "': use " + formatNames();
    case TOption::noSync:
        request.syncToDisk = false;
        return {};
    case TOption::title:
    case TOption::list:
        if (given.mode)
            return "--title and --list cannot be combined";
        given.mode = true;
        request.mode = scanned.row->option == TOption::title ? TMode::title : TMode::list;
        return {};
    }
    return {};
}

// The mistake in options and SOURCEs that are each fine alone, but not together.
std::string checkCombination(const TRequest& request, const TOptionsGiven& given)
{
    if (request.sources.empty())
        return "no SOURCE given";
    if (request.mode != TMode::convert) {
        if (request.target)
            return "-o cannot be combined with --title or --list";
        if (given.format)
            return "--to cannot be combined with --title or --list";
        if (request.sources.size() != 1)
            return "--title and --list take exactly one SOURCE";
        return {};
    }
    if (request.target && request.sources.size() != 1 && !request.format->holdsSeveralLibraries)
        return "-o takes exactly one SOURCE with --to=emc: an import file holds one library";
    return {};
}

} // namespace

std::string parseArguments(std::span<const std::string> arguments, TRequest& request)
{
    TOptionsGiven given;
    TOptionScanner scanner(arguments);
    while (const std::optional<TScannedOption> scanned = scanner.next()) {
        if (!scanned->problem.empty())
            return scanned->problem;
        if (std::string problem = applyOption(*scanned, request, given); !problem.empty())
            return problem;
        if (request.mode == TMode::help || request.mode == TMode::version)
            return {};
    }
    for (const std::string& operand : scanner.operands())
        request.sources.push_back(platform::pathFromArgument(operand));
    return checkCombination(request, given);
}

} // namespace ciku::cli
