#include "default_extension.h"

#include <algorithm>

std::wstring DefaultExtensionAsExtension(std::wstring_view text)
{
    if (text.substr(0, 2) == L"*.")
        text.remove_prefix(2);
    else if (!text.empty() && text.front() == L'.')
        text.remove_prefix(1);
    text = text.substr(0, text.find(L';'));
    bool unusable =
        text.empty() || text.back() == L'.' || text.back() == L' ' ||
        std::any_of(text.begin(), text.end(), [](wchar_t c) {
            return c < 0x20 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos;
        });
    return unusable ? std::wstring() : std::wstring(text);
}
