// The reference picker's command line: what the library gives it, and the extra words that make it
// answer by itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace reference
{

struct Arguments
{
    std::wstring pipeName;
    // Names or absolute paths to pick, in order; empty when a person picks.
    std::vector<std::wstring> choose;
    bool cancel = false;
};

// --picker <pipe> [--choose <name>]... [--cancel]; nothing when the line is not of that form.
std::optional<Arguments> ParseArguments(const std::vector<std::wstring>& args);

// The process's own arguments, program name left out.
std::vector<std::wstring> CommandLineArguments();

} // namespace reference
