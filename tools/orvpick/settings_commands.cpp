// The commands that change one setting of the user: "Disabled", "Exe", a program's rule, the log, and
// the remembered folders. A command that removes the last setting leaves no empty key behind.
#include "commands.h"
#include "log_file.h"
#include "output.h"
#include "settings_keys.h"
#include "usage.h"

#include "base/user_registry.h"
#include "text/path_text.h"
#include "folders/show_choice.h"
#include "base/log.h"
#include "base/raii.h"

#include <windows.h>

namespace orvpick
{

namespace
{

int Usage(const wchar_t* command)
{
    return BadUsage(command);
}

// ORVPICK_EXE and ORVPICK_LOG of this console reach the programs started from it.
void NoteEnvironment(const wchar_t* variable, const wchar_t* setting)
{
    if (GetEnvironmentVariableW(variable, nullptr, 0) > 1)
        Print(std::wstring(L"note: ") + variable + L" is set in this environment, and wins over \"" +
              setting + L"\" in programs that inherit it");
}

} // namespace

// Returns the end of a sentence that starts with the quoted name, or an empty text when the name
// is fine. The first fault found is the one reported, and the check for an empty name has to stay
// ahead of the calls to back().
std::wstring ProgramNameFault(std::wstring_view name)
{
    if (name.empty())
        return L"is empty";
    // 260 characters still pass, 261 do not.
    if (name.size() > MAX_PATH)
        return L"is longer than 260 characters";
    if (name.find_first_of(L"\\/:") != std::wstring_view::npos)
        return L"has a path in it";
    if (name.find_first_of(L"*?") != std::wstring_view::npos)
        return L"has a wildcard in it";
    for (wchar_t unit : name)
    {
        // Control characters lie below 32. Slashes, the colon and wildcards are caught above,
        // where they get a wording of their own.
        if (unit < 32 || std::wstring_view(L"<>\"|").find(unit) != std::wstring_view::npos)
            return L"has a character that no file name can have";
    }
    // Windows drops both from the end of a file name, so no program is named so.
    if (name.back() == L' ')
        return L"ends in a blank";
    if (name.back() == L'.')
        return L"ends in a dot";
    // "notepad" is refused here, "notepad.exe" passes; "notepad." has been caught by the check for
    // a final dot.
    if (name.find(L'.') == std::wstring_view::npos)
        return L"has no extension";
    return {};
}

// Turns a name into the value name its rule is stored under: "Notepad.EXE" becomes "notepad.exe".
// An empty result means that the library's own test, applied to the lower-case form, does not
// accept it.
std::wstring ProgramKeyOf(const std::wstring& name)
{
    std::wstring key = name;
    // The conversion works in place on the copy and keeps its length.
    if (!key.empty())
        CharLowerBuffW(key.data(), DWORD(key.size()));
    return orv::IsProgramRuleName(key) ? key : std::wstring();
}

int Enable(const Arguments& arguments)
{
    if (!arguments.empty())
        return Usage(L"enable");
    if (!DeleteValue(kSettingsKey, L"Disabled"))
        return Fail(kFailed, L"cannot delete \"Disabled\" under " + kSettingsPath);
    PruneEmptySettings();
    Print(
        L"enabled: \"Disabled\" is removed; the picker serves every program without a rule of its own, where "
        L"orvpicker is registered and finds a file manager (\"orvpick status PROGRAM\" says)");
    return kDone;
}

int Disable(const Arguments& arguments)
{
    if (!arguments.empty())
        return Usage(L"disable");
    // Only this value is written; the rules of single programs stay and go on deciding for them.
    if (!SetDword(kSettingsKey, L"Disabled", 1))
        return Fail(kFailed, L"cannot set \"Disabled\" under " + kSettingsPath);
    Print(L"disabled: the system's dialog serves every program without a rule of its own");
    return kDone;
}

int Exe(const Arguments& arguments)
{
    if (arguments.size() != 1)
        return Usage(L"exe");
    const std::wstring& path = arguments[0];
    if (path == L"default")
    {
        bool existed = false;
        if (!DeleteValue(kSettingsKey, L"Exe", &existed))
            return Fail(kFailed, L"cannot delete \"Exe\" under " + kSettingsPath);
        PruneEmptySettings();
        Print(
            std::wstring(existed ? L"exe default: \"Exe\" is removed" : L"exe default: \"Exe\" was not set") +
            L"; Show starts orv.exe beside the library");
    }
    else
    {
        // The library reads candidates of at most that length.
        if (!orv::IsAbsolutePath(path) || path.size() >= MAX_PATH)
            return Fail(kBadUsage, L"exe: " + Quoted(path) +
                                       L" is not an absolute path shorter than 260 characters (such as "
                                       L"C:\\Programs\\orv\\orv.exe)");
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return Fail(kFailed, L"exe: " + Quoted(path) + L" does not exist");
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return Fail(kFailed, L"exe: " + Quoted(path) + L" is a folder, not a program");
        if (!SetText(kSettingsKey, L"Exe", path))
            return Fail(kFailed, L"cannot set \"Exe\" under " + kSettingsPath);
        Print(L"exe: Show starts " + path +
              L" from now on (in elevated programs only orv.exe beside the library)");
    }
    NoteEnvironment(L"ORVPICK_EXE", L"Exe");
    return kDone;
}

int Program(const Arguments& arguments)
{
    if (arguments.size() != 2)
        return Usage(L"program");
    const std::wstring& mode = arguments[1];
    // A rule is removed by any name the library reads, so that a rule no program can match still goes.
    std::wstring fault = mode == L"default" ? std::wstring() : ProgramNameFault(arguments[0]);
    // Needed in every mode, as it yields the value name to write or delete. For "default" it is
    // also the only test of the name, as `fault` is left empty then.
    std::wstring name = ProgramKeyOf(arguments[0]);
    // The name is judged before the mode, so with both wrong the name is reported. If only the
    // library's test fails, `fault` is empty and the general wording is used.
    if (name.empty() || !fault.empty())
        return Fail(kBadUsage,
                    L"program: " + Quoted(arguments[0]) + L" " +
                        (fault.empty() ? L"is not a program's file name" : fault) +
                        L"; a program's file name looks like notepad.exe: a name and an extension, "
                        L"no path or wildcards, at most 260 characters");
    bool done = false;
    std::wstring what;
    if (mode == L"picker")
    {
        // A rule is a number: 1 for the picker, 0 for the system's dialog. No value at all means
        // no rule, so 0 must not be taken for "unset".
        done = SetDword(orv::kProgramsKey, name.c_str(), 1);
        what = L"gets the picker, even while \"Disabled\" is set";
    }
    else if (mode == L"system")
    {
        done = SetDword(orv::kProgramsKey, name.c_str(), 0);
        what = L"gets the system's dialog";
    }
    else if (mode == L"default")
    {
        // A rule that does not exist counts as removed, so `done` is false only on a real failure.
        // Pruning is harmless even then, as it deletes nothing but empty keys.
        done = DeleteValue(orv::kProgramsKey, name.c_str());
        PruneEmptySettings();
        what = L"has no rule: \"Disabled\" decides";
    }
    else
    {
        return Fail(kBadUsage, L"program: " + Quoted(mode) + L" is none of picker, system, default");
    }
    if (!done)
        return Fail(kFailed, L"cannot write the rule for " + name);
    Print(name + L" " + what);
    return kDone;
}

int Log(const Arguments& arguments)
{
    if (arguments.size() != 1)
        return Usage(L"log");
    const std::wstring& path = arguments[0];
    if (path == L"off")
    {
        if (!DeleteValue(kSettingsKey, L"Log"))
            return Fail(kFailed, L"cannot delete \"Log\" under " + kSettingsPath);
        PruneEmptySettings();
        Print(L"log off: \"Log\" is removed");
    }
    else
    {
        if (!orv::IsAbsolutePath(path) || path.size() >= MAX_PATH)
            return Fail(kBadUsage, L"log: " + Quoted(path) +
                                       L" is not an absolute path shorter than 260 characters (such as "
                                       L"C:\\Users\\me\\orvpicker.log)");
        // reset --log removes only what the log may have written; a file of the user's would stay
        // and take the log's lines.
        if (LogFile existing = OpenLogFile(path, LogFileUse::Take); existing.onDisk && !existing.orvpickers)
            return Fail(kFailed, L"log: " + Quoted(path) +
                                     L" is neither empty nor orvpicker's log (its first line is not "
                                     L"orvpicker's version line): name a new file, an empty one or a log "
                                     L"of orvpicker's");
        if (!orv::IsUsableLogTarget(path))
            return Fail(kFailed, L"log: " + Quoted(path) + L" cannot be opened as a file on a disk");
        if (!SetText(kSettingsKey, L"Log", path))
            return Fail(kFailed, L"cannot set \"Log\" under " + kSettingsPath);
        Print(L"log: programs started from now on append to " + path);
    }
    NoteEnvironment(L"ORVPICK_LOG", L"Log");
    return kDone;
}

int Folders(const Arguments& arguments)
{
    if (!arguments.empty())
        return Usage(L"folders");
    orv::UniqueKey key;
    LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, orv::kFoldersKey, 0, KEY_QUERY_VALUE, key.put());
    // A missing key is not an error, it means that nothing is remembered. `key` then stays empty,
    // the loop below does not run, and the count of 0 prints the message for that.
    if (opened != ERROR_SUCCESS && opened != ERROR_FILE_NOT_FOUND)
        return Fail(kFailed, L"cannot read the remembered folders");
    int count = 0;
    for (DWORD index = 0; key; ++index)
    {
        wchar_t name[16384];
        // Overwritten by each call with the length of the name, so it starts anew in every round.
        DWORD units = 16384;
        DWORD type = 0;
        LSTATUS status = RegEnumValueW(key.get(), index, name, &units, nullptr, &type, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        // Any error but the end of the list fails the command, so that a partial list does not
        // pass for a whole one. Lines printed before it remain.
        if (status != ERROR_SUCCESS)
            return Fail(kFailed, L"cannot read the remembered folders");
        // Counts entries that are not used as well, so "no remembered folders" appears only when
        // the key holds no values.
        ++count;
        // Only REG_SZ values are read, each by the name just enumerated. Another type becomes an
        // empty text and is shown as not a folder's path.
        std::wstring folder =
            type == REG_SZ ? orv::ReadUserRegistryText(orv::kFoldersKey, name) : std::wstring();
        std::wstring line = std::wstring(name) + L": ";
        if (folder.empty())
            line += L"(not a folder's path: not used)";
        else if (DWORD attributes = GetFileAttributesW(folder.c_str());
                 attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            line += folder + L" (not an existing folder: not used)";
        else
            line += folder;
        Print(line);
    }
    if (count == 0)
        Print(L"no remembered folders");
    return kDone;
}

int Forget(const Arguments& arguments)
{
    // An empty name is refused because in the registry it would stand for the key's default value.
    if (arguments.size() != 1 || arguments[0].empty())
        return Usage(L"forget");
    const std::wstring& name = arguments[0];
    if (name == L"--all")
    {
        // Deletes the whole key with its values. The status is kept from before the pruning, which
        // then clears parents that have become empty.
        LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, orv::kFoldersKey);
        PruneEmptySettings();
        if (status == ERROR_SUCCESS)
            Print(L"forgot every remembered folder");
        else if (status == ERROR_FILE_NOT_FOUND)
            Print(L"no remembered folders");
        else
            return Fail(kFailed, L"cannot delete the remembered folders");
        return kDone;
    }
    // Tells a removal from a name that was not there; both count as success. The name goes in as
    // typed, since the registry matches value names regardless of case.
    bool existed = false;
    if (!DeleteValue(orv::kFoldersKey, name.c_str(), &existed))
        return Fail(kFailed, L"cannot delete the remembered folder of " + name);
    PruneEmptySettings();
    Print(existed ? L"forgot the folder of " + name : L"no folder was remembered for " + name);
    return kDone;
}

} // namespace orvpick
