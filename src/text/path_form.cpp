#include "text/path_form.h"

#include <windows.h>

#include <vector>

namespace orv
{

namespace
{

constexpr std::wstring_view kThisPc = L"::thispc";

bool IsDriveLetter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9, alone or with an extension, name devices in
// every folder; so do COM and LPT with the superscript digits one to three.
bool IsDeviceName(std::wstring_view name)
{
    std::wstring_view base = name.substr(0, name.find(L'.'));
    auto startsWith = [&](std::wstring_view word) {
        if (base.size() < word.size())
            return false;
        for (size_t i = 0; i < word.size(); ++i)
        {
            if ((base[i] | 0x20) != word[i])
                return false;
        }
        return true;
    };
    if (base.size() == 3)
        return startsWith(L"con") || startsWith(L"prn") || startsWith(L"aux") || startsWith(L"nul");
    if (base.size() != 4 || !(startsWith(L"com") || startsWith(L"lpt")))
        return false;
    const wchar_t digit = base[3];
    return (digit >= L'1' && digit <= L'9') || digit == L'\u00b9' || digit == L'\u00b2' || digit == L'\u00b3';
}

// One component between backslashes: not empty, not a device, only characters a name may hold, and
// not ending in a dot or a space, which the platform trims (so `.` and `..` fail too): such a text
// names another file.
bool IsNameComponent(std::wstring_view name)
{
    if (name.empty() || name.back() == L'.' || name.back() == L' ' || IsDeviceName(name))
        return false;
    for (wchar_t c : name)
    {
        if (c < 0x20 || c == L'/' || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'|' ||
            c == L'?' || c == L'*')
            return false;
    }
    return true;
}

// `rest` is a run of components, each ended by a backslash but the last; `allowEmpty` takes "".
bool AreNameComponents(std::wstring_view rest, bool allowEmpty)
{
    if (rest.empty())
        return allowEmpty;
    for (;;)
    {
        size_t slash = rest.find(L'\\');
        if (!IsNameComponent(rest.substr(0, slash)))
            return false;
        if (slash == std::wstring_view::npos)
            return true;
        rest.remove_prefix(slash + 1);
    }
}

} // namespace

bool IsProtocolPath(std::wstring_view path)
{
    if (path.size() >= MAX_PATH)
        return false;
    if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && path[2] == L'\\')
        return AreNameComponents(path.substr(3), true);
    if (path.size() < 2 || path[0] != L'\\' || path[1] != L'\\')
        return false;
    // A server and a share at least: `\\server` alone names no folder.
    std::wstring_view rest = path.substr(2);
    size_t slash = rest.find(L'\\');
    return slash != std::wstring_view::npos && AreNameComponents(rest, false);
}

std::wstring WithoutVerbatimPrefix(std::wstring_view path)
{
    constexpr std::wstring_view kVerbatim = L"\\\\?\\";
    if (path.substr(0, kVerbatim.size()) != kVerbatim)
        return std::wstring(path);
    std::wstring_view rest = path.substr(kVerbatim.size());
    // The UNC marker is matched in any letter case, as the platform does.
    bool unc = rest.size() >= 4 && (rest[0] | 0x20) == L'u' && (rest[1] | 0x20) == L'n' &&
               (rest[2] | 0x20) == L'c' && rest[3] == L'\\';
    return unc ? L"\\\\" + std::wstring(rest.substr(4)) : std::wstring(rest);
}

std::optional<std::wstring> AcceptedPickerPath(std::wstring_view path)
{
    if (path == kThisPc)
        return std::wstring(path);
    std::wstring plain = WithoutVerbatimPrefix(path);
    if (!IsProtocolPath(plain))
        return std::nullopt;
    return plain;
}

bool IsOverlongPath(std::wstring_view path)
{
    return WithoutVerbatimPrefix(path).size() >= MAX_PATH;
}

std::optional<std::wstring> ProtocolFormOf(std::wstring_view text)
{
    // The absolute-name test comes before any slash is turned, so `//host/share` stays no share.
    if (text.size() <= 2 || !(text[1] == L':' || (text[0] == L'\\' && text[1] == L'\\')))
        return std::nullopt;
    std::wstring path = WithoutVerbatimPrefix(text);
    for (wchar_t& c : path)
    {
        if (c == L'/')
            c = L'\\';
    }
    // The root stays as it is: `X:\`, or `\\` with the server and the share, which `..` cannot leave.
    std::wstring out;
    size_t fixed = 0;
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\')
        out = path.substr(0, 3);
    else if (path.size() > 2 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\')
    {
        out = L"\\\\";
        fixed = 2;
    }
    else
        return std::nullopt;
    std::vector<std::wstring_view> names;
    std::wstring_view rest = std::wstring_view(path).substr(out.size());
    while (!rest.empty())
    {
        size_t slash = rest.find(L'\\');
        std::wstring_view name = rest.substr(0, slash);
        rest = slash == std::wstring_view::npos ? std::wstring_view() : rest.substr(slash + 1);
        if (name.empty() || (name == L"." && names.size() >= fixed))
            continue;
        if (name == L".." && names.size() >= fixed)
        {
            if (names.size() > fixed)
                names.pop_back();
            continue;
        }
        names.push_back(name);
    }
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (i > 0)
            out += L'\\';
        out += names[i];
    }
    if (!IsProtocolPath(out))
        return std::nullopt;
    return out;
}

} // namespace orv
