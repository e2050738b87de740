/*
 * Tells which DLL implements a COM object and puts the outcome of a Show into words and an exit
 * code. ModuleOfObject hands a code address to ModuleOf, and IsOrvpicker compares the file name at
 * the end of the path it gives. ReportShow gets its wording from CodeText.
 */
#include "outcome.h"

#include <cstdio>
#include <cwchar>

namespace
{

// The library that serves hosts of this program's bitness.
#ifdef _WIN64
const wchar_t kLibraryFile[] = L"orvpicker.dll";
#else
const wchar_t kLibraryFile[] = L"orvpicker32.dll";
#endif

} // namespace

std::wstring ModuleOf(const void* code)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(code), &module))
        return L"(unknown)";
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

std::wstring ModuleOfObject(IUnknown* object)
{
    return ModuleOf(**reinterpret_cast<void***>(object));
}

bool IsOrvpicker(const std::wstring& module)
{
    // With no separator find_last_of gives npos, and npos + 1 wraps to 0, so a bare name or
    // "(unknown)" is compared whole.
    std::wstring file = module.substr(module.find_last_of(L"\\/") + 1);
    return _wcsicmp(file.c_str(), kLibraryFile) == 0;
}

std::wstring CodeText(HRESULT hr)
{
    wchar_t code[16];
    swprintf(code, 16, L"%08lx", static_cast<unsigned long>(hr));
    if (SUCCEEDED(hr))
        return code;
    wchar_t* words = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, DWORD(hr), 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
    std::wstring text(words ? words : L"", length);
    LocalFree(words);
    // System messages end in a line break, which would split the caller's line before its closing
    // bracket.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return text.empty() ? code : std::wstring(code) + L": " + text;
}

int ReportShow(HRESULT hr)
{
    // Only S_OK itself is a pick; S_FALSE would end as failed.
    if (hr == S_OK)
    {
        wprintf(L"Show: picked (%ls)\n", CodeText(hr).c_str());
        return kExitPicked;
    }
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED))
    {
        wprintf(L"Show: cancelled (%08lx)\n", static_cast<unsigned long>(hr));
        return kExitCancelled;
    }
    wprintf(L"Show: failed (%ls)\n", CodeText(hr).c_str());
    return kExitError;
}
