// reset [--log]: removes all that the library and the command wrote for the current user, and says
// what it removed and what it kept.
#include "commands.h"
#include "installer.h"
#include "log_file.h"
#include "output.h"
#include "registration.h"
#include "settings_keys.h"
#include "usage.h"

#include "base/user_registry.h"
#include "folders/show_choice.h"
#include "base/raii.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orvpick
{

namespace
{

constexpr View kViews[] = {View::Bits64, View::Bits32};

// Only 1 takes the singular, so an empty key reads "0 program rules".
std::wstring Counted(DWORD count, const wchar_t* one, const wchar_t* many)
{
    return std::to_wstring(count) + L" " + (count == 1 ? one : many);
}

// A key that cannot be opened or queried counts as 0; the number only goes into the listing.
DWORD ValueCount(HKEY parent, const wchar_t* subkey)
{
    orv::UniqueKey key;
    DWORD values = 0;
    if (RegOpenKeyExW(parent, subkey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS ||
        RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return 0;
    return values;
}

bool NoCaseLess(const std::wstring& a, const std::wstring& b)
{
    // Equal names must compare false both ways, as std::sort requires, hence "< 0" and not "<= 0".
    return _wcsicmp(a.c_str(), b.c_str()) < 0;
}

// What the settings key holds, as the listing names it: its values but the one kept, then its subkeys,
// each by name.
struct SettingsContents
{
    std::vector<std::wstring> values;
    std::vector<std::wstring> subkeys;
    std::wstring text;
};

SettingsContents ReadContents(HKEY settings, const wchar_t* kept)
{
    SettingsContents contents;
    for (DWORD index = 0;; ++index)
    {
        wchar_t name[16384];
        DWORD units = 16384;
        if (RegEnumValueW(settings, index, name, &units, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        if (!kept || _wcsicmp(name, kept) != 0)
            contents.values.push_back(name);
    }
    for (DWORD index = 0;; ++index)
    {
        wchar_t name[256];
        DWORD units = 256;
        if (RegEnumKeyExW(settings, index, name, &units, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        contents.subkeys.push_back(name);
    }
    std::sort(contents.values.begin(), contents.values.end(), NoCaseLess);
    std::sort(contents.subkeys.begin(), contents.subkeys.end(), NoCaseLess);
    std::wstring& text = contents.text;
    auto add = [&text](const std::wstring& part) { text += (text.empty() ? L"" : L", ") + part; };
    for (const std::wstring& name : contents.values)
        add(name.empty() ? L"the default value" : Quoted(name));
    for (const std::wstring& name : contents.subkeys)
    {
        DWORD count = ValueCount(settings, name.c_str());
        if (_wcsicmp(name.c_str(), L"Programs") == 0)
            add(Counted(count, L"program rule", L"program rules"));
        else if (_wcsicmp(name.c_str(), L"Folders") == 0)
            add(Counted(count, L"remembered folder", L"remembered folders"));
        else
            add(Quoted(name));
    }
    return contents;
}

bool RemoveSettings(bool& failed)
{
    std::wstring contents;
    {
        orv::UniqueKey settings;
        LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0,
                                       KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, settings.put());
        if (opened == ERROR_FILE_NOT_FOUND)
            return false;
        if (opened == ERROR_SUCCESS)
            contents = ReadContents(settings.get(), nullptr).text;
    }
    LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    PruneEmptySettings();
    if (status == ERROR_FILE_NOT_FOUND)
        return false;
    if (status != ERROR_SUCCESS)
    {
        failed = true;
        Fail(kFailed,
             L"reset: cannot remove " + kSettingsPath + L" (error " + std::to_wstring(status) + L")");
        return false;
    }
    Print(L"removed " + kSettingsPath + (contents.empty() ? L" (empty)" : L": " + contents));
    return true;
}

// All settings but "Log", which still names the log file that reset could not remove, so that the next
// reset --log finds it.
bool RemoveSettingsButLog(const std::wstring& log, bool& failed)
{
    orv::UniqueKey settings;
    LSTATUS status =
        RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0,
                      KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_SET_VALUE | DELETE, settings.put());
    SettingsContents contents;
    if (status == ERROR_SUCCESS)
        contents = ReadContents(settings.get(), L"Log");
    for (const std::wstring& name : contents.subkeys)
    {
        if (status == ERROR_SUCCESS)
            status = RegDeleteTreeW(settings.get(), name.c_str());
    }
    for (const std::wstring& name : contents.values)
    {
        if (status == ERROR_SUCCESS)
            status = RegDeleteValueW(settings.get(), name.c_str());
    }
    if (status != ERROR_SUCCESS)
    {
        failed = true;
        Fail(kFailed,
             L"reset: cannot remove " + kSettingsPath + L" (error " + std::to_wstring(status) + L")");
    }
    else if (!contents.text.empty())
    {
        Print(L"removed from " + kSettingsPath + L": " + contents.text);
    }
    Print(L"kept \"Log\", which names the log file " + log +
          L": \"orvpick reset --log\" removes both once the file can be removed");
    return true;
}

// The per-user registrations, unless the installer made them: removing them would leave its entry in
// the installed apps naming a registration that is gone.
bool RemoveRegistrations(bool& failed)
{
    // Becomes true once a line about a registration, removed or kept, or about the installed
    // product is printed. Reset then leaves out its "nothing to remove".
    bool listed = false;
    if (InstallerRegistered())
    {
        for (View view : kViews)
        {
            Registration user = ReadRegistration(view, Scope::User, *kDialogClasses[0].clsid);
            if (!user.present)
                continue;
            Print(std::wstring(L"kept the per-user registration for ") + ViewName(view) + L" (" + user.path +
                  (InInstallerFolder(user.path)
                       ? L"): the installer made it; uninstall orvpicker through the installed apps to "
                         L"remove it"
                       : L"): orvpicker is installed, and its uninstall removes this registration: uninstall "
                         L"orvpicker through the installed apps"));
            listed = true;
        }
        if (!listed && ProductInstalled())
        {
            Print(
                L"note: orvpicker is installed: uninstall it through the installed apps to remove its files");
            listed = true;
        }
        return listed;
    }
    for (View view : kViews)
    {
        // Read before the removal, for the path in the message. Only the Open class is read: if
        // just Save was registered, `removed` is 1 while `user.present` is false, and the line
        // goes out without a path.
        Registration user = ReadRegistration(view, Scope::User, *kDialogClasses[0].clsid);
        // Fresh for each view, so that a failure in the 64-bit view is not reported for the 32-bit
        // one as well. If one class goes and the other fails, both lines below are printed.
        bool viewFailed = false;
        int removed = RemoveUserRegistration(view, viewFailed);
        if (removed)
        {
            Print(std::wstring(L"removed the per-user registration for ") + ViewName(view) +
                  (user.present ? L" (" + user.path + L")" : L""));
            listed = true;
        }
        if (viewFailed)
        {
            failed = true;
            Fail(kFailed,
                 std::wstring(L"reset: cannot remove the per-user registration for ") + ViewName(view));
        }
    }
    return listed;
}

enum class LogOutcome
{
    None,    // nothing to remove or keep
    Handled, // removed, or kept since it is not orvpicker's log file
    Failed,  // it could not be judged or removed: "Log" stays for the next try
};

// Removes the file itself, never what a link in its place points to, and only one that orvpicker's
// log may have written.
LogOutcome RemoveLogFile(const std::wstring& path, bool& failed)
{
    LogFile log = OpenLogFile(path, LogFileUse::Remove);
    if (log.missing)
    {
        Print(L"no log file to remove at " + path);
        return LogOutcome::None;
    }
    DWORD error = log.error;
    if (error == ERROR_SUCCESS)
    {
        if (std::wstring why = WhyNotRemoved(log); !why.empty())
        {
            Print(L"kept " + path + L": " + why);
            return LogOutcome::Handled;
        }
        FILE_DISPOSITION_INFO disposition = {TRUE};
        if (!SetFileInformationByHandle(log.file.get(), FileDispositionInfo, &disposition,
                                        sizeof disposition))
            error = GetLastError();
    }
    if (error != ERROR_SUCCESS)
    {
        failed = true;
        Fail(kFailed,
             L"reset: cannot remove the log file " + path + L" (error " + std::to_wstring(error) + L")");
        return LogOutcome::Failed;
    }
    Print(L"removed the log file " + path);
    return LogOutcome::Handled;
}

// Without --log the file stays, and nothing names it once "Log" is gone: says where it is.
bool ReportKeptLogFile(const std::wstring& path)
{
    LogFile log = OpenLogFile(path, LogFileUse::Report);
    if (log.missing)
        return false;
    std::wstring why = log.error != ERROR_SUCCESS
                           ? L"it could not be opened (error " + std::to_wstring(log.error) + L")"
                           : WhyNotRemoved(log);
    if (why.empty())
        Print(L"kept the log file " + path +
              L": delete it yourself when it is no longer needed (with \"Log\" removed, \"orvpick reset "
              L"--log\" no longer finds it)");
    else
        Print(L"kept " + path + L": " + why);
    return true;
}

} // namespace

int Reset(const Arguments& arguments)
{
    bool withLog = false;
    for (const std::wstring& word : arguments)
    {
        if (word != L"--log" || withLog)
            return BadUsage(L"reset");
        withLog = true;
    }
    bool failed = false;
    bool listed = false;
    // Read before the settings go.
    std::wstring log = orv::ReadUserRegistryText(kSettingsKey, L"Log");
    listed |= RemoveRegistrations(failed);
    LogOutcome logFile = withLog && !log.empty() ? RemoveLogFile(log, failed) : LogOutcome::None;
    listed |= logFile != LogOutcome::None;
    if (logFile == LogOutcome::Failed)
        listed |= RemoveSettingsButLog(log, failed);
    else
        listed |= RemoveSettings(failed);
    if (!log.empty() && !withLog)
        listed |= ReportKeptLogFile(log);
    if (withLog && log.empty())
        Print(L"no log file to remove: \"Log\" was not set");
    wchar_t variable[2];
    if (GetEnvironmentVariableW(L"ORVPICK_LOG", variable, 2) > 0)
        Print(L"note: ORVPICK_LOG is set in this environment; reset leaves the file it names");
    if (!listed && !failed)
        Print(L"nothing to remove: no settings and no per-user registration for the current user");
    return failed ? kFailed : kDone;
}

} // namespace orvpick
