// What each command takes and does, as help and the refusals of bad usage print it.
#pragma once

#include <span>
#include <string_view>

namespace orvpick
{

struct CommandOption
{
    const wchar_t* name;
    bool takesValue;
};

struct CommandUsage
{
    const wchar_t* name;
    const wchar_t* synopsis; // the forms after "orvpick "
    const wchar_t* summary;  // its line in the list of commands
    std::span<const wchar_t* const> details;
    std::span<const CommandOption> options;
};

// The command of that name, or null.
const CommandUsage* FindUsage(std::wstring_view name);

// The list of commands, on standard output.
void PrintCommandList();

// The command's usage and what it does, on standard output.
void PrintCommandHelp(const CommandUsage& usage);

// "orvpick: NAME: why" (when given) and the command's usage on standard error; returns the code of
// bad usage.
int BadUsage(std::wstring_view name, std::wstring_view why = {});

// Whether the word names the command: command names are read in any letter case, as Windows reads them.
bool SameCommand(std::wstring_view word, std::wstring_view name);

// Whether the word is an option's form: it starts with "-" (a lone "-" too), or is "/?" or "/help".
bool LooksLikeOption(std::wstring_view word);
bool IsHelpOption(std::wstring_view word);

} // namespace orvpick
