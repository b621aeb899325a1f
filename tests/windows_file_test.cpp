// What only Windows has: UTF-16 file names, paths that name one file in many
// spellings, file attributes, and the wide command line of gds2emc.exe.
#include "gds2emc.h"
#include "anki_package_reader.h"
#include "formats/emc_file.h"
#include "command_run.h"
#include "failure_text.h"
#include "library_builder.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <cwctype>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace ciku {
namespace {

namespace fs = std::filesystem;
using test_support::LibraryBuilder;
using test_support::ScratchFolder;
using Outcome = TConversionResult::TOutcome;

// 词库 and 苹果 in GBK.
const std::string gbkWordLibrary = "\xB4\xCA\xBF\xE2";
// Both byte strings go into the library unchanged, so every expectation below that shows 词库 or 苹果
// as UTF-8 proves the program decoded them.
const std::string gbkApple = "\xC6\xBB\xB9\xFB";

// The source library shared by most tests: a GBK title and two records, "apple" with a GBK meaning
// and "pear" with a plain one; conversions of it report "2 entries".
const std::string sampleLibrary = LibraryBuilder()
                                      .titleFirstPart("My " + gbkWordLibrary)
                                      .record("apple", "n. " + gbkApple)
                                      .record("pear", "n.")
                                      .bytes();
// The expected .emc body after importFileHeader(): word line, meaning line and blank line for each
// record, all ending in CR LF, with the meaning kept as its GBK bytes rather than turned into
// UTF-8 as --list shows it.
const std::string sampleEntryLines = "apple\r\nn. " + gbkApple + "\r\n\r\npear\r\nn.\r\n\r\n";

// Builds expected messages and command arguments with the same path spelling the program prints,
// so a test never has to guess how a wide name becomes UTF-8.
std::string utf8(const fs::path& path)
{
    return platform::pathForDisplay(path);
}

using test_support::CommandRun;
using test_support::runCommand;

// std::unique_ptr calls its deleter only for a non-null pointer, so a null Handle is never passed
// to CloseHandle.
struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Owns a handle from a call that says "none" with INVALID_HANDLE_VALUE.
Handle owned(HANDLE handle)
{
    // CreateFileW reports failure with INVALID_HANDLE_VALUE rather than null; mapping it to
    // nullptr makes `if (handle)` mean "opened" and keeps the bad value from ever reaching
    // CloseHandle.
    return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// GetNamedSecurityInfoW and SetEntriesInAclW hand back memory that the caller releases with
// LocalFree; this deleter ties that release to scope.
struct LocalMemoryFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};
using LocalMemory = std::unique_ptr<void, LocalMemoryFreer>;

// Names a file by volume serial number and file index, which stay fixed while a file is rewritten
// in place but differ for a new file renamed over the old name.
class FileIdentity {
public:
    explicit FileIdentity(const fs::path& path)
    {
        // Desired access 0 only queries the file, and sharing all three modes keeps this open from
        // clashing with any handle the code under test holds.
        const Handle file = owned(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_TRUE(file) << utf8(path);
        if (file) {
            EXPECT_TRUE(GetFileInformationByHandle(file.get(), &info_));
        }
    }
    // Only the volume and index are compared; sizes, times and attributes in info_ are ignored, so
    // content changes do not affect equality.
    bool operator==(const FileIdentity& other) const
    {
        return info_.dwVolumeSerialNumber == other.info_.dwVolumeSerialNumber &&
               info_.nFileIndexHigh == other.info_.nFileIndexHigh &&
               info_.nFileIndexLow == other.info_.nFileIndexLow;
    }

private:
    BY_HANDLE_FILE_INFORMATION info_{};
};

DWORD attributesOf(const fs::path& path)
{
    return GetFileAttributesW(path.c_str());
}

// The file's access rules (DACL) as bytes, to compare.
std::vector<BYTE> accessRulesOf(const fs::path& path)
{
    PACL rules = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &rules,
                              nullptr, &descriptor) != ERROR_SUCCESS) {
        ADD_FAILURE() << "no access rules for " << utf8(path);
        return {};
    }
    // `rules` points inside `descriptor`; the return below copies the bytes while this owner still
    // holds the memory, which is freed only after the vector is built.
    const LocalMemory descriptorOwner(descriptor);
    // A null DACL means no rules at all and comes back as an empty vector.
    if (!rules)
        return {};
    // AclSize counts the header and every entry, so the vector holds the whole list in order, and
    // two files compare equal only if their entries match byte for byte.
    return {reinterpret_cast<BYTE*>(rules), reinterpret_cast<BYTE*>(rules) + rules->AclSize};
}

// Adds a rule that lets the local Users group read the file.
void letUsersRead(const fs::path& path)
{
    // SECURITY_MAX_SID_SIZE fits any SID; usersSize goes in as the buffer size and comes back as
    // the size used.
    BYTE users[SECURITY_MAX_SID_SIZE];
    DWORD usersSize = sizeof users;
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &usersSize));
    PACL rules = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    &rules, nullptr, &descriptor),
              DWORD{ERROR_SUCCESS});
    // `rules` lives inside `descriptor`, which must stay allocated until SetEntriesInAclW has read
    // it.
    const LocalMemory descriptorOwner(descriptor);
    EXPLICIT_ACCESSW access{};
    access.grfAccessPermissions = FILE_GENERIC_READ;
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    // With TRUSTEE_IS_SID the name field carries a pointer to the SID, hence the cast.
    access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(users);
    PACL updated = nullptr;
    // SetEntriesInAclW builds a new list from the existing rules plus this grant in separately
    // allocated memory, which is then written back to the file.
    ASSERT_EQ(SetEntriesInAclW(1, &access, rules, &updated), DWORD{ERROR_SUCCESS});
    const LocalMemory updatedOwner(updated);
    // SetNamedSecurityInfoW takes a non-const wide string, so a modifiable copy of the path is
    // passed.
    std::wstring name = path.native();
    EXPECT_EQ(SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    updated, nullptr),
              DWORD{ERROR_SUCCESS});
}

TEST(WindowsNames, ChineseLibraryAndTargetNames)
{
    ScratchFolder scratch;
    const fs::path folder = scratch.path() / L"\u76EE\u5F55"; // 目录
    fs::create_directory(folder);
    const fs::path source = folder / L"\u8BCD\u5E93.gds"; // 词库.gds
    const fs::path target = folder / L"\u5BFC\u5165.emc"; // 导入.emc
    test_support::writeFile(source, sampleLibrary);
    // Confirms the display spelling of the wide name is the UTF-8 form of 词库 before any expected
    // message is built from it.
    ASSERT_NE(utf8(source).find("\xE8\xAF\x8D\xE5\xBA\x93.gds"), std::string::npos);

    const CommandRun named = runCommand({"-o", utf8(target), utf8(source)});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, utf8(target) + ": 2 entries\n");
    EXPECT_EQ(test_support::readFile(target), importFileHeader() + sampleEntryLines);

    // Without -o the target takes the source's stem with .emc, in the source's folder.
    const CommandRun beside = runCommand({utf8(source)});
    EXPECT_EQ(beside.status, 0) << beside.err;
    EXPECT_EQ(beside.out, utf8(folder / L"\u8BCD\u5E93.emc") + ": 2 entries\n");
    EXPECT_EQ(test_support::readFile(folder / L"\u8BCD\u5E93.emc"), importFileHeader() + sampleEntryLines);

    const CommandRun title = runCommand({"--title", utf8(source)});
    EXPECT_EQ(title.out, "My 词库\n");

    const CommandRun missing = runCommand({utf8(folder / L"\u6CA1\u6709.gds")}); // 没有.gds
    EXPECT_EQ(missing.status, 1);
    // Failure messages follow "gds2emc: <path>: <reason>" with the path in the same UTF-8
    // spelling, and exit status 1.
    EXPECT_EQ(missing.err, "gds2emc: " + utf8(folder / L"\u6CA1\u6709.gds") + ": No such file or directory\n");

    // The sorted listing proves the runs left exactly the source and the two targets, with no
    // temporary files behind.
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<fs::path>{L"\u5BFC\u5165.emc", L"\u8BCD\u5E93.emc", L"\u8BCD\u5E93.gds"}));
}

// Each UTF-16 unit is uppercased alone, giving a spelling that still names the same file on
// Windows' case-insensitive names.
std::wstring upperCase(std::wstring text)
{
    for (wchar_t& character : text)
        character = static_cast<wchar_t>(std::towupper(character));
    return text;
}

// GetShortPathNameW returns the length without the terminator on success, the needed size when the
// buffer is too small, and 0 on failure; for example 0 or any size of MAX_PATH or more both leave
// an empty string, which the caller treats as "no short name".
std::wstring shortName(const fs::path& path)
{
    std::wstring name(MAX_PATH, L'\0');
    const DWORD size = GetShortPathNameW(path.c_str(), name.data(), static_cast<DWORD>(name.size()));
    name.resize(size < name.size() ? size : 0);
    return name;
}

// Each spelling of the source given as target must be refused with targetIsSource, leaving the
// source's bytes unchanged and no other file in the folder.
class SourceSpelledOtherwise : public ::testing::Test {
protected:
    // Members initialize in declaration order, so `folder` exists before `source` is built from it
    // and before this body writes the file.
    SourceSpelledOtherwise() { test_support::writeFile(source, sampleLibrary); }

    void expectRefused(const fs::path& target)
    {
        TReadBuffers buffers;
        const TConversionResult result = convertLibrary(source, target, buffers);
        EXPECT_EQ(result.outcome, Outcome::targetIsSource) << utf8(target);
        EXPECT_EQ(test_support::readFile(source), sampleLibrary);
        EXPECT_EQ(folder.listing(), "Word Library Source.gds");
    }

    ScratchFolder folder;
    fs::path source = folder / "Word Library Source.gds";
};

TEST_F(SourceSpelledOtherwise, IsRefusedAsTarget)
{
    // native() is the backslash spelling; the list adds mixed case, full uppercase and
    // forward-slash forms, all naming the same file.
    const std::wstring spelled = source.native();
    const std::vector<fs::path> spellings = {
        folder / "WORD library source.GDS",
        upperCase(spelled),
        source.generic_wstring(), // C:/.../Word Library Source.gds
        upperCase(source.generic_wstring()),
    };
    for (const fs::path& target : spellings)
        expectRefused(target);

    // The command line must refuse the same way, reporting the target as it was given.
    const CommandRun run = runCommand({"-o", utf8(upperCase(spelled)), utf8(source)});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "gds2emc: " + utf8(upperCase(spelled)) + ": the target is the source library itself\n");
}

TEST_F(SourceSpelledOtherwise, IsRefusedByItsShortName)
{
    const std::wstring shortSpelling = shortName(source);
    // A volume with 8.3 names turned off yields no short spelling, or the long one back, and the
    // refusal cannot be shown.
    if (shortSpelling.empty() || shortSpelling == source.native())
        GTEST_SKIP() << "this file system gives no 8.3 short name";
    // A differing last component proves the program matched the file, not the text.
    EXPECT_NE(fs::path(shortSpelling).filename(), source.filename());
    expectRefused(shortSpelling);
}

// A folder holding the sample library "lib.gds".
class WindowsTargets : public ::testing::Test {
protected:
    WindowsTargets() { test_support::writeFile(folder / "lib.gds", sampleLibrary); }

    ScratchFolder folder;
};

// A replaced target gets a new file identity yet keeps the hidden attribute and does not gain
// read-only.
TEST_F(WindowsTargets, ExistingTargetIsReplacedByRenameKeepingItsAttributes)
{
    const fs::path target = folder / "out.emc";
    test_support::writeFile(target, "old target");
    // SetFileAttributesW sets the whole attribute set, so the target is hidden and nothing else.
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN));
    const FileIdentity oldFile(target);

    TReadBuffers buffers;
    const TConversionResult result = convertLibrary(folder / "lib.gds", target, buffers);
    ASSERT_TRUE(result.succeeded()) << cli::reasonText(result);

    EXPECT_EQ(test_support::readFile(target), importFileHeader() + sampleEntryLines);
    EXPECT_FALSE(FileIdentity(target) == oldFile) << "the old file was rewritten in place";
    // Masking both bits checks hidden was copied over and read-only was not added.
    EXPECT_EQ(attributesOf(target) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), DWORD{FILE_ATTRIBUTE_HIDDEN});
    EXPECT_EQ(folder.listing(), "lib.gds out.emc");
}

TEST_F(WindowsTargets, ReplacedTargetKeepsItsAccessRules)
{
    const fs::path target = folder / "out.emc";
    test_support::writeFile(target, "old target");
    letUsersRead(target);
    const std::vector<BYTE> oldRules = accessRulesOf(target);
    // If a fresh file already has the same rules, the added grant did not stick and comparing
    // rules after conversion would prove nothing.
    if (oldRules == accessRulesOf(folder / "lib.gds"))
        GTEST_SKIP() << "this system does not keep access rules that are set on a file (Wine)";

    TReadBuffers buffers;
    ASSERT_TRUE(convertLibrary(folder / "lib.gds", target, buffers).succeeded());
    EXPECT_EQ(accessRulesOf(target), oldRules);
}

TEST_F(WindowsTargets, NewTargetIsAnOrdinaryFile)
{
    TReadBuffers buffers;
    ASSERT_TRUE(convertLibrary(folder / "lib.gds", folder / "out.emc", buffers).succeeded());
    // A target that did not exist before gets neither hidden nor read-only.
    EXPECT_EQ(attributesOf(folder / "out.emc") & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), 0u);
}

TEST_F(WindowsTargets, ReadOnlyTargetFailsAndIsLeftAsItWas)
{
    const fs::path target = folder / "locked.emc";
    test_support::writeFile(target, "old target");
    // A read-only target is refused before anything is written: same bytes, same identity,
    // attribute kept, no temporary file.
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    const FileIdentity oldFile(target);

    const CommandRun run = runCommand({"-o", utf8(target), utf8(folder / "lib.gds")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "gds2emc: " + utf8(target) + ": Permission denied (the file is read-only)\n");

    EXPECT_EQ(test_support::readFile(target), "old target");
    EXPECT_TRUE(FileIdentity(target) == oldFile);
    EXPECT_EQ(attributesOf(target) & FILE_ATTRIBUTE_READONLY, DWORD{FILE_ATTRIBUTE_READONLY});
    EXPECT_EQ(folder.listing(), "lib.gds locked.emc");
}

TEST_F(WindowsTargets, TargetHeldOpenByAnotherProgramFailsAndIsLeftAsItWas)
{
    const fs::path target = folder / "open.emc";
    test_support::writeFile(target, "old target");
    // As a program that reads the file and does not let it be renamed or deleted.
    const Handle reader = owned(CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // The reader shares read and write but not delete, so renaming a new file over this name
    // fails; the conversion must report writeFailed with permission_denied and keep the old
    // content.
    ASSERT_TRUE(reader);

    TReadBuffers buffers;
    const TConversionResult result = convertLibrary(folder / "lib.gds", target, buffers);
    EXPECT_EQ(result.outcome, Outcome::writeFailed);
    EXPECT_EQ(result.reason, std::errc::permission_denied);
    EXPECT_EQ(test_support::readFile(target), "old target");
    EXPECT_EQ(folder.listing(), "lib.gds open.emc");
}

// Runs in `folder` for its lifetime, so relative names land there.
class CurrentFolder {
public:
    // The previous folder is captured in the initializer before the change, and copying is deleted
    // so the destructor restores it exactly once.
    explicit CurrentFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~CurrentFolder() { fs::current_path(previous_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    fs::path previous_;
};

// Device names such as NUL or CON name the device in any folder and in any letter case; each must
// be refused and no file created.
TEST_F(WindowsTargets, ReservedDeviceNamesAreNotReplaced)
{
    const CurrentFolder inFolder(folder.path());
    for (const char* device : {"NUL", "CON", "COM1", "nul"}) {
        const CommandRun run = runCommand({"-o", device, "lib.gds"});
        EXPECT_EQ(run.status, 1) << device;
        EXPECT_EQ(run.err, "gds2emc: " + std::string(device) + ": Is a device, not a regular file\n");
    }
    EXPECT_EQ(folder.listing(), "lib.gds");
}

TEST(WindowsReasons, ReadAsOnOtherSystems)
{
    ScratchFolder folder;
    test_support::writeFile(folder / "lib.gds", sampleLibrary);
    fs::create_directory(folder / "dir.gds");
    // Each case pairs arguments with the expected reason: a folder as source, a folder as target,
    // and a target in a folder that does not exist.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{utf8(folder / "dir.gds")}, utf8(folder / "dir.gds") + ": Is a directory"},
        {{"-o", utf8(folder / "dir.gds"), utf8(folder / "lib.gds")}, utf8(folder / "dir.gds") + ": Is a directory"},
        {{"-o", utf8(folder / "no" / "out.emc"), utf8(folder / "lib.gds")},
         utf8(folder / "no" / "out.emc") + ": No such file or directory"},
    };
    for (const auto& [arguments, reason] : cases) {
        const CommandRun run = runCommand(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "gds2emc: " + reason + "\n");
    }
    EXPECT_EQ(folder.listing(), "dir.gds lib.gds");
}

// gds2emc.exe itself, started with a wide command line as Windows starts it.
class Gds2emcProgram : public ::testing::Test {
protected:
    // Exit code and the bytes the program wrote to standard output and standard error.
    struct Run {
        DWORD status;
        std::string out;
        std::string err;
    };

    static fs::path programPath()
    {
        // 32768 wide characters fits the longest Windows path; the returned count trims the buffer
        // to the name.
        std::wstring self(32768, L'\0');
        self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
        return fs::path(self).parent_path() / "gds2emc.exe";
    }

    // Output goes to files, which cannot fill up and stall the program as pipes can.
    Run run(const std::vector<std::wstring>& arguments)
    {
        // The first token stands as the program name; each argument is wrapped in double quotes so
        // names with spaces arrive whole.
        std::wstring commandLine = L"gds2emc";
        for (const std::wstring& argument : arguments)
            commandLine += L" \"" + argument + L"\"";

        // The output handles must be inheritable and CreateProcessW is called with inheritance on,
        // or the child could not write to them.
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        const auto openOutput = [&](const fs::path& path) {
            return owned(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        };
        // Stays 255 when the program could not be started.
        DWORD status = 255;
        {
            // This block closes the test's copies of the output handles before the files are read
            // back after it.
            const Handle out = openOutput(outputs / "out");
            const Handle err = openOutput(outputs / "err");
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
            startup.hStdOutput = out.get();
            startup.hStdError = err.get();
            PROCESS_INFORMATION started{};
            // Short-circuiting skips CreateProcessW when either output file failed to open.
            const bool ok = out && err &&
                            CreateProcessW(programPath().c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                           nullptr, nullptr, &startup, &started);
            EXPECT_TRUE(ok) << utf8(programPath());
            if (ok) {
                // CreateProcessW returns a process and a thread handle; both are owned here so
                // both get closed.
                const Handle process(started.hProcess);
                const Handle thread(started.hThread);
                WaitForSingleObject(process.get(), INFINITE);
                GetExitCodeProcess(process.get(), &status);
            }
        }
        return {status, test_support::readFile(outputs / "out"), test_support::readFile(outputs / "err")};
    }

    ScratchFolder folder;
    ScratchFolder outputs;
};

TEST_F(Gds2emcProgram, TakesChineseArgumentsAndWritesUtf8WithPlainLineFeeds)
{
    const fs::path source = folder.path() / L"\u8BCD\u5E93.gds"; // 词库.gds
    const fs::path target = folder.path() / L"\u5BFC\u5165.emc"; // 导入.emc
    test_support::writeFile(source, sampleLibrary);

    const Run convert = run({L"-o", target.native(), source.native()});
    EXPECT_EQ(convert.status, 0u) << convert.err;
    EXPECT_EQ(convert.out, utf8(target) + ": 2 entries\n");
    EXPECT_EQ(convert.err, "");
    EXPECT_EQ(test_support::readFile(target), importFileHeader() + sampleEntryLines);

    const Run list = run({L"--list", source.native()});
    EXPECT_EQ(list.status, 0u);
    // --list prints word, tab and meaning on LF-ended lines, with the GBK meaning shown as UTF-8.
    EXPECT_EQ(list.out, "apple\tn. 苹果\npear\tn.\n");

    const Run missing = run({folder.path().native() + L"\\\u6CA1\u6709.gds"}); // 没有.gds
    EXPECT_EQ(missing.status, 1u);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "gds2emc: " + utf8(folder.path() / L"\u6CA1\u6709.gds") + ": No such file or directory\n");

    // An unknown option exits with status 2 and prints usage on standard error, with no CR even
    // though this is Windows.
    const Run usage = run({L"--frobnicate"});
    EXPECT_EQ(usage.status, 2u);
    EXPECT_EQ(usage.err.find("\r"), std::string::npos);
    EXPECT_NE(usage.err.find("Usage: gds2emc"), std::string::npos);
}

// Libraries and a package with Chinese names, as a Windows user has them:
// gds2emc.exe writes one package that reads back as Anki reads it.
TEST_F(Gds2emcProgram, WritesOneAnkiPackageOfChineseNamedLibraries)
{
    const std::string gbkCet6 = "\xC1\xF9\xBC\xB6"; // 六级
    const fs::path first = folder.path() / L"\u8BCD\u5E93.gds";   // 词库.gds
    const fs::path second = folder.path() / L"\u516D\u7EA7.gds";  // 六级.gds
    const fs::path target = folder.path() / L"\u5361\u7EC4.apkg"; // 卡组.apkg
    test_support::writeFile(first, sampleLibrary);
    test_support::writeFile(second, LibraryBuilder()
                                   .titleFirstPart(gbkCet6)
                                   .record("abandon", "v. \xB7\xC5\xC6\xFA") // 放弃
                                   .record("apple", "n.")
                                   .bytes());

    // Two sources into one .apkg target; the summary counts entries across all libraries.
    const Run convert = run({L"--to=apkg", L"-o", target.native(), first.native(), second.native()});
    EXPECT_EQ(convert.status, 0u) << convert.err;
    EXPECT_EQ(convert.out, utf8(target) + ": 4 entries of 2 libraries\n");
    EXPECT_EQ(convert.err, "");

    const test_support::PackageContents package = test_support::readAnkiPackage(target);
    struct Expected {
        const char* deck;
        const char* word;
        const char* meaning;
    };
    // Notes follow argument order and then record order within each library; each note's deck is
    // its library's title as UTF-8.
    const std::vector<Expected> expected = {
        {"My 词库", "apple", "n. 苹果"},
        {"My 词库", "pear", "n."},
        {"六级", "abandon", "v. 放弃"},
        {"六级", "apple", "n."},
    };
    ASSERT_EQ(package.notes.size(), expected.size());
    std::set<std::string> guids;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(package.notes[i].deck, expected[i].deck) << i;
        EXPECT_EQ(package.notes[i].word, expected[i].word) << i;
        EXPECT_EQ(package.notes[i].meaning, expected[i].meaning) << i;
        guids.insert(package.notes[i].guid);
    }
    // "apple" appears in both libraries, so a set of four distinct GUIDs shows it became two notes
    // rather than being merged.
    EXPECT_EQ(guids.size(), expected.size()) << "the same word in two libraries must be two notes";
    // Nothing of the private work is left beside the package.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 3);
}

} // namespace
} // namespace ciku
