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
    // --resident: serve hand-offs as the user's running file manager instead of one started session.
    bool resident = false;
    // Names or absolute paths to pick, in order; empty when a person picks.
    std::vector<std::wstring> choose;
    bool cancel = false;
    // --resident only, shortened by tests: how long an accepted session waits for its request (up to
    // "go"), and how many sessions it serves at once before it declines hand-offs `busy`. The wait is
    // well beyond the library's own way from the connection to the request, which resolves the start
    // folder and may touch a slow share.
    unsigned requestLimitMs = 60000;
    unsigned mostSessions = 32;
};

// --picker <pipe> or --resident, then [--choose <name>]... [--cancel], and with --resident
// [--request-limit <ms>] [--most-sessions <n>]; nothing when the line is not of that form.
std::optional<Arguments> ParseArguments(const std::vector<std::wstring>& args);

// The process's own arguments, program name left out.
std::vector<std::wstring> CommandLineArguments();

} // namespace reference
