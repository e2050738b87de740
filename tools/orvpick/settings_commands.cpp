// The commands that change one setting of the user: "Disabled", a program's rule, the log, and the
// remembered folders.
#include "commands.h"
#include "output.h"

#include "base/user_registry.h"
#include "picker/launch.h"
#include "picker/show_choice.h"
#include "base/log.h"
#include "base/raii.h"

#include <windows.h>

namespace orvpick
{

namespace
{

int Usage(const wchar_t* form)
{
    return Fail(kBadUsage, std::wstring(L"usage: orvpick ") + form);
}

bool SetValue(const wchar_t* subkey, const wchar_t* name, DWORD type, const void* data, DWORD bytes)
{
    orv::UniqueKey key;
    return RegCreateKeyExW(HKEY_CURRENT_USER, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                           nullptr, key.put(), nullptr) == ERROR_SUCCESS &&
           RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), bytes) == ERROR_SUCCESS;
}

bool SetDword(const wchar_t* subkey, const wchar_t* name, DWORD value)
{
    return SetValue(subkey, name, REG_DWORD, &value, sizeof value);
}

// True when the value is gone, whether or not it was there.
bool DeleteValue(const wchar_t* subkey, const wchar_t* name, bool* existed = nullptr)
{
    LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, subkey, name);
    if (existed)
        *existed = status == ERROR_SUCCESS;
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

const std::wstring kSettingsPath = std::wstring(L"HKEY_CURRENT_USER\\") + kSettingsKey;

} // namespace

std::wstring ProgramNameFault(std::wstring_view name)
{
    if (name.empty())
        return L"is empty";
    if (name.size() > MAX_PATH)
        return L"is longer than 260 characters";
    if (name.find_first_of(L"\\/:") != std::wstring_view::npos)
        return L"has a path in it";
    if (name.find_first_of(L"*?") != std::wstring_view::npos)
        return L"has a wildcard in it";
    for (wchar_t unit : name)
    {
        if (unit < 32 || std::wstring_view(L"<>\"|").find(unit) != std::wstring_view::npos)
            return L"has a character that no file name can have";
    }
    // Windows drops both from the end of a file name, so no program is named so.
    if (name.back() == L' ')
        return L"ends in a blank";
    if (name.back() == L'.')
        return L"ends in a dot";
    if (name.find(L'.') == std::wstring_view::npos)
        return L"has no extension";
    return {};
}

std::wstring ProgramKeyOf(const std::wstring& name)
{
    std::wstring key = name;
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
    Print(L"enabled: \"Disabled\" is removed; the picker serves every program without a rule of its own");
    return kDone;
}

int Disable(const Arguments& arguments)
{
    if (!arguments.empty())
        return Usage(L"disable");
    if (!SetDword(kSettingsKey, L"Disabled", 1))
        return Fail(kFailed, L"cannot set \"Disabled\" under " + kSettingsPath);
    Print(L"disabled: the system's dialog serves every program without a rule of its own");
    return kDone;
}

int Program(const Arguments& arguments)
{
    if (arguments.size() != 2)
        return Usage(L"program NAME picker|system|default");
    const std::wstring& mode = arguments[1];
    // A rule is removed by any name the library reads, so that a rule no program can match still goes.
    std::wstring fault = mode == L"default" ? std::wstring() : ProgramNameFault(arguments[0]);
    std::wstring name = ProgramKeyOf(arguments[0]);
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
        done = DeleteValue(orv::kProgramsKey, name.c_str());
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
        return Usage(L"log PATH | log off");
    const std::wstring& path = arguments[0];
    if (path == L"off")
    {
        if (!DeleteValue(kSettingsKey, L"Log"))
            return Fail(kFailed, L"cannot delete \"Log\" under " + kSettingsPath);
        Print(L"log off: \"Log\" is removed");
    }
    else
    {
        if (!orv::IsAbsolutePath(path) || path.size() >= MAX_PATH)
            return Fail(kBadUsage, L"log: " + Quoted(path) +
                                       L" is not an absolute path shorter than 260 characters (such as "
                                       L"C:\\Users\\me\\orvpicker.log)");
        if (!orv::IsUsableLogTarget(path))
            return Fail(kFailed, L"log: " + Quoted(path) + L" cannot be opened as a file on a disk");
        if (!SetValue(kSettingsKey, L"Log", REG_SZ, path.c_str(), DWORD((path.size() + 1) * sizeof(wchar_t))))
            return Fail(kFailed, L"cannot set \"Log\" under " + kSettingsPath);
        Print(L"log: programs started from now on append to " + path);
    }
    if (GetEnvironmentVariableW(L"ORVPICK_LOG", nullptr, 0) > 1)
        Print(L"note: ORVPICK_LOG is set in this environment, and wins over \"Log\" in programs that inherit "
              L"it");
    return kDone;
}

int Folders(const Arguments& arguments)
{
    if (!arguments.empty())
        return Usage(L"folders");
    orv::UniqueKey key;
    LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, orv::kFoldersKey, 0, KEY_QUERY_VALUE, key.put());
    if (opened != ERROR_SUCCESS && opened != ERROR_FILE_NOT_FOUND)
        return Fail(kFailed, L"cannot read the remembered folders");
    int count = 0;
    for (DWORD index = 0; key; ++index)
    {
        wchar_t name[16384];
        DWORD units = 16384;
        DWORD type = 0;
        LSTATUS status = RegEnumValueW(key.get(), index, name, &units, nullptr, &type, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS)
            return Fail(kFailed, L"cannot read the remembered folders");
        ++count;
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
    if (arguments.size() != 1 || arguments[0].empty())
        return Usage(L"forget NAME | forget --all");
    const std::wstring& name = arguments[0];
    if (name == L"--all")
    {
        LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, orv::kFoldersKey);
        if (status == ERROR_SUCCESS)
            Print(L"forgot every remembered folder");
        else if (status == ERROR_FILE_NOT_FOUND)
            Print(L"no remembered folders");
        else
            return Fail(kFailed, L"cannot delete the remembered folders");
        return kDone;
    }
    bool existed = false;
    if (!DeleteValue(orv::kFoldersKey, name.c_str(), &existed))
        return Fail(kFailed, L"cannot delete the remembered folder of " + name);
    Print(existed ? L"forgot the folder of " + name : L"no folder was remembered for " + name);
    return kDone;
}

} // namespace orvpick
