// Command-line parsing by the platform's rules, so quoted names with blanks arrive whole.
#include "arguments.h"

#include "base/raii.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace reference
{

namespace
{

// Decimal digits, from 1 to a million.
bool ReadLimit(const std::wstring& word, unsigned& value)
{
    if (word.empty() || word.size() > 7 || word.find_first_not_of(L"0123456789") != std::wstring::npos)
        return false;
    value = unsigned(std::stoul(word));
    return value >= 1 && value <= 1000000;
}

} // namespace

std::optional<Arguments> ParseArguments(const std::vector<std::wstring>& args)
{
    Arguments parsed;
    bool limits = false;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::wstring& word = args[i];
        bool hasValue = i + 1 < args.size() && !args[i + 1].empty();
        if (word == L"--picker" && hasValue && parsed.pipeName.empty())
            parsed.pipeName = args[++i];
        else if (word == L"--choose" && hasValue)
            parsed.choose.push_back(args[++i]);
        else if (word == L"--cancel")
            parsed.cancel = true;
        else if (word == L"--resident")
            parsed.resident = true;
        else if ((word == L"--request-limit" && hasValue && ReadLimit(args[i + 1], parsed.requestLimitMs)) ||
                 (word == L"--most-sessions" && hasValue && ReadLimit(args[i + 1], parsed.mostSessions)))
        {
            limits = true;
            ++i;
        }
        else
            return std::nullopt;
    }
    if (parsed.pipeName.empty() == !parsed.resident || (parsed.cancel && !parsed.choose.empty()) ||
        (limits && !parsed.resident))
        return std::nullopt;
    return parsed;
}

std::vector<std::wstring> CommandLineArguments()
{
    int count = 0;
    orv::UniqueLocalMem<wchar_t*> words(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::wstring> args;
    for (int i = 1; words && i < count; ++i)
        args.emplace_back(words.get()[i]);
    return args;
}

} // namespace reference
