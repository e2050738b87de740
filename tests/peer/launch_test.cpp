// Which executable a run starts, and the command line and pipe name it starts it with.
#include "support/launch_fixture.h"

#include "base/module_path.h"
#include "base/module_state.h"
#include "peer/candidates.h"

#include "base/elevation.h"

#include <optional>

namespace orvtest
{
namespace
{

constexpr wchar_t kSettingsKey[] = L"Software\\orv\\FilePicker";

// Placeholders at the start of a case's text: @ the scratch folder, ~ the same without its drive,
// % only its drive ("C:"), ? the folder in \\?\ form. Other texts stand as they are.
std::wstring Expand(const std::wstring& dir, const std::wstring& text)
{
    if (text.empty())
        return text;
    std::wstring rest = text.substr(1);
    switch (text[0])
    {
    case L'@':
        return dir + rest;
    case L'~':
        return dir.substr(2) + rest;
    case L'%':
        return dir.substr(0, 2) + rest;
    case L'?':
        return L"\\\\?\\" + dir + rest;
    default:
        return text;
    }
}

void SetExe(const std::optional<std::wstring>& value)
{
    if (value)
        RegistrySandbox::SetText(kSettingsKey, L"Exe", *value);
    else
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettingsKey, L"Exe");
}

// The verdicts on the candidates a host of this token tries, as the log and the settings command give them.
std::string Verdicts()
{
    std::string text;
    for (const orv::FileManagerCandidate& candidate :
         orv::FileManagerCandidates(orv::IsElevatedProcess(), orv::LibraryPath()))
        text += (text.empty() ? "" : ", ") + std::string(orv::CandidateVerdictText(candidate.verdict));
    return text;
}

struct FindCase
{
    const char* name;
    std::optional<std::wstring> env; // ORVPICK_EXE; none: unset
    std::optional<std::wstring> exe; // the "Exe" value; none: no value
    bool withDefault;                // orv.exe beside the library
    std::wstring found;              // "default" for orv.exe beside the library
    const char* verdicts;            // of the candidates tried, in order
};

const FindCase kFindCases[] = {
    {"ORVPICK_EXE comes first", L"@\\env.exe", L"@\\reg.exe", true, L"@\\env.exe", "chosen"},
    {"a missing ORVPICK_EXE falls to Exe", L"@\\gone.exe", L"@\\reg.exe", true, L"@\\reg.exe",
     "does not exist, chosen"},
    {"a missing Exe falls to the default", L"@\\gone.exe", L"@\\gone.exe", true, L"default",
     "does not exist, does not exist, chosen"},
    {"Exe alone", std::nullopt, L"@\\reg.exe", true, L"@\\reg.exe", "not set, chosen"},
    {"an empty Exe is absent", std::nullopt, L"", true, L"default", "not set, not set, chosen"},
    {"nothing exists", L"@\\gone.exe", L"@\\gone.exe", false, L"",
     "does not exist, does not exist, does not exist"},
    {"a folder is accepted", L"@\\folder", L"@\\reg.exe", true, L"@\\folder", "chosen"},
    {"a \\\\?\\ path is absolute", L"?\\env.exe", std::nullopt, false, L"?\\env.exe", "chosen"},
    // Relative texts would resolve against the host's current folder, which is the scratch folder here.
    {"relative ORVPICK_EXE", L"env.exe", L"@\\reg.exe", true, L"@\\reg.exe", "not an absolute path, chosen"},
    {"ORVPICK_EXE relative to a drive", L"%env.exe", L"@\\reg.exe", true, L"@\\reg.exe",
     "not an absolute path, chosen"},
    {"ORVPICK_EXE without a drive", L"~\\env.exe", L"@\\reg.exe", true, L"@\\reg.exe",
     "not an absolute path, chosen"},
    {"relative Exe", std::nullopt, L"reg.exe", true, L"default", "not set, not an absolute path, chosen"},
    {"Exe without a drive", std::nullopt, L"~\\reg.exe", false, L"",
     "not set, not an absolute path, does not exist"},
};

TEST_F(LaunchTest, CandidatesAreTriedInOrderAndOnlyAbsoluteOnesCount)
{
    const std::wstring& dir = dir_.path();
    WriteBytes(dir_.File(L"env.exe"), "");
    WriteBytes(dir_.File(L"reg.exe"), "");
    ASSERT_TRUE(CreateDirectoryW(dir_.File(L"folder").c_str(), nullptr));
    ASSERT_TRUE(SetCurrentDirectoryW(dir.c_str()));
    // The table's relative texts do name its files from here.
    for (const wchar_t* text : {L"env.exe", L"%env.exe", L"~\\env.exe", L"reg.exe", L"~\\reg.exe"})
        ASSERT_TRUE(FileExists(Expand(dir, text))) << text;

    for (const FindCase& c : kFindCases)
    {
        SetEnvironment(L"ORVPICK_EXE", c.env ? Expand(dir, *c.env).c_str() : nullptr);
        SetExe(c.exe ? std::optional(Expand(dir, *c.exe)) : std::nullopt);
        if (c.withDefault)
            WriteBytes(DefaultPath(), "");
        else
            DeleteFileW(DefaultPath().c_str());
        std::wstring expected = c.found == L"default" ? DefaultPath() : Expand(dir, c.found);
        EXPECT_EQ(orv::FindFileManager(), expected) << c.name;
        EXPECT_EQ(Verdicts(), c.verdicts) << c.name;
    }
}

// The file manager is 64-bit, so a path under System32 names the real one: a 32-bit host, whose
// System32 is SysWOW64, must look for it and start it where the file manager's view has it.
TEST_F(LaunchTest, AFileManagerUnderSystem32IsFoundAndStartedByHostsOfEitherWidth)
{
    System32Dir system32;
    ASSERT_TRUE(system32.made());
    const std::wstring installed = system32.HostFile(L"orv.exe");
    ASSERT_TRUE(CopyFileW(StandinScript::ExePath().c_str(), installed.c_str(), FALSE));
    const std::wstring verbatim = L"\\\\?\\";
    struct Case
    {
        const char* name;
        std::optional<std::wstring> env; // ORVPICK_EXE
        std::optional<std::wstring> exe; // "Exe"
        std::wstring found;
        const char* verdicts;
    } cases[] = {
        {"ORVPICK_EXE", system32.File(L"orv.exe"), std::nullopt, installed, "chosen"},
        {"ORVPICK_EXE in verbatim form", verbatim + system32.File(L"orv.exe"), std::nullopt,
         verbatim + installed, "chosen"},
        {"Exe", std::nullopt, system32.File(L"orv.exe"), installed, "not set, chosen"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UseStandin({"watchdog 25000", "connect", "send hello"});
        SetEnvironment(L"ORVPICK_EXE", c.env ? c.env->c_str() : nullptr);
        SetExe(c.exe);
        EXPECT_EQ(Verdicts(), c.verdicts);
        EXPECT_EQ(orv::FindFileManager(), c.found);

        orv::PipeChannel channel;
        orv::UniqueHandle process;
        ASSERT_EQ(orv::LaunchFileManager(channel, process), S_OK);
        EXPECT_EQ(ReadLines(channel, 10000), std::vector<std::string>{"hello"});
        channel.CloseChannel();
        EXPECT_EQ(ExitCodeWithin(process.get(), 10000), 0);
    }
}

// The value is read into 260 units: a longer one must not be taken for a candidate, however it reads.
TEST_F(LaunchTest, OrvpickExeMustFitItsBuffer)
{
    WriteBytes(dir_.File(L"env.exe"), "");
    WriteBytes(dir_.File(L"reg.exe"), "");
    RegistrySandbox::SetText(kSettingsKey, L"Exe", dir_.File(L"reg.exe"));
    // The same file named in exactly `length` units, padded with ".\" and a doubled separator.
    auto named = [&](size_t length) {
        std::wstring path = dir_.path() + L"\\";
        size_t fill = length - path.size() - 7;
        if (fill % 2)
            path += L'\\';
        for (size_t i = 0; i < fill / 2; ++i)
            path += L".\\";
        return path + L"env.exe";
    };
    for (size_t length : {259, 260, 400})
        ASSERT_TRUE(FileExists(named(length))) << length;

    SetEnvironment(L"ORVPICK_EXE", named(259).c_str());
    EXPECT_EQ(orv::FindFileManager(), named(259)) << "the longest value that fits";
    for (size_t length : {260, 400})
    {
        SetEnvironment(L"ORVPICK_EXE", named(length).c_str());
        EXPECT_EQ(orv::FindFileManager(), dir_.File(L"reg.exe")) << length;
        EXPECT_EQ(Verdicts(), "too long, chosen") << length;
    }
}

// A folder whose path is too long for the shell's own delete, which the scratch folder's end uses.
class LongFolder
{
  public:
    explicit LongFolder(std::wstring path) : path_(std::move(path)) {}
    ~LongFolder()
    {
        for (const wchar_t* name : {L"orv.exe", orvtest::kLibraryFileName})
            DeleteFileW((kLong + path_ + L"\\" + name).c_str());
        RemoveDirectoryW((kLong + path_).c_str());
    }
    LongFolder(const LongFolder&) = delete;
    LongFolder& operator=(const LongFolder&) = delete;

    const std::wstring& path() const { return path_; }
    bool Make() const { return CreateDirectoryW((kLong + path_).c_str(), nullptr); }
    std::wstring Long(const wchar_t* name) const { return kLong + path_ + L"\\" + name; }

  private:
    static constexpr wchar_t kLong[] = L"\\\\?\\";
    std::wstring path_;
};

// The default candidate stands beside the library only while the library's path is shorter than
// MAX_PATH: a longer one once named another folder when it was cut to fit.
TEST_F(LaunchTest, ALibraryPathOfMaxPathUnitsOrMoreGivesNoDefaultCandidate)
{
    const size_t tail = 1 + std::wstring_view(kLibraryFileName).size();
    for (size_t length : {size_t(MAX_PATH - 1), size_t(MAX_PATH), size_t(MAX_PATH + 40)})
    {
        LongFolder folder(dir_.path() + L"\\" + std::wstring(length - dir_.path().size() - 1 - tail, L'a'));
        ASSERT_TRUE(folder.Make()) << length;
        std::wstring library = folder.path() + L"\\" + kLibraryFileName;
        ASSERT_TRUE(CopyFileW(orvtest::LibraryPath().c_str(), folder.Long(kLibraryFileName).c_str(), FALSE))
            << length;
        WriteBytes(folder.Long(L"orv.exe"), "");
        orv::UniqueModule module(LoadLibraryW(library.c_str()));
        ASSERT_TRUE(module) << length << " error " << GetLastError();
        ASSERT_EQ(orv::ModulePath(module.get()), library) << "the fixture's path has " << length << " units";
        HINSTANCE saved = orv::ModuleInstance;
        orv::ModuleInstance = module.get();
        const bool fits = length < MAX_PATH;
        EXPECT_EQ(orv::LibraryPath(), fits ? library : std::wstring()) << length;
        EXPECT_EQ(orv::FindFileManager(), fits ? folder.path() + L"\\orv.exe" : std::wstring()) << length;
        orv::ModuleInstance = saved;
    }
}

TEST(DefaultFileManagerPath, IsBesideTheLibraryEvenInADriveRoot)
{
    EXPECT_EQ(orv::DefaultFileManagerPath(L"C:\\Program Files\\orv\\orvpicker.dll"),
              L"C:\\Program Files\\orv\\orv.exe");
    // The root keeps its backslash and gains another; the doubled separator still names the file.
    EXPECT_EQ(orv::DefaultFileManagerPath(L"C:\\orvpicker.dll"), L"C:\\\\orv.exe");
    EXPECT_TRUE(FileExists(L"C:\\\\windows"));
}

TEST_F(LaunchTest, CommandLineQuotesThePathAndAppendsOrvpickExtraOnlyWhenItFits)
{
    const std::wstring base = L"\"C:\\a b\\orv.exe\" --picker \\\\.\\pipe\\orvpicker-1-2-3";
    struct Case
    {
        const char* name;
        std::optional<std::wstring> extra;
        std::wstring line;
    } cases[] = {
        {"unset", std::nullopt, base},
        {"empty: no trailing space", L"", base},
        {"appended unchanged", L"--x \"a b\"", base + L" --x \"a b\""},
        {"1023 units fit", std::wstring(1023, L'x'), base + L" " + std::wstring(1023, L'x')},
        {"1024 units do not", std::wstring(1024, L'x'), base},
    };
    for (const Case& c : cases)
    {
        SetEnvironment(L"ORVPICK_EXTRA", c.extra ? c.extra->c_str() : nullptr);
        EXPECT_EQ(orv::BuildCommandLine(L"C:\\a b\\orv.exe", L"\\\\.\\pipe\\orvpicker-1-2-3"), c.line)
            << c.name;
    }
}

TEST(FormatPipeName, FormatsUnsignedTicksAndASignedCounter)
{
    EXPECT_EQ(orv::FormatPipeName(812, 655, 1), L"\\\\.\\pipe\\orvpicker-812-655-1");
    EXPECT_EQ(orv::FormatPipeName(4294967295u, 4294967295u, -2147483647 - 1),
              L"\\\\.\\pipe\\orvpicker-4294967295-4294967295--2147483648");
}

} // namespace
} // namespace orvtest
