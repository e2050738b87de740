// Script parsing: command words, their arguments and the order in which the pipe may be used.
#include "script.h"

#include "wire/codec.h"

#include <optional>

namespace standin
{
namespace
{

// Both limits are the largest 32-bit value, so a larger argument makes its line bad instead of
// being cut down later.
constexpr std::uint64_t kMaxMs = 0xFFFFFFFFu;
constexpr std::uint64_t kMaxExitCode = 0xFFFFFFFFu;
// One WriteFile takes a DWORD count; beyond 2 GiB the allocation is the problem anyway.
constexpr std::uint64_t kMaxBulk = 0x7FFFFFFFu;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The tokens are views into `text`, which must outlive them. Runs of blanks count as one
// separator, and blank or empty text gives an empty vector.
std::vector<std::string_view> Tokens(std::string_view text)
{
    std::vector<std::string_view> tokens;
    std::size_t at = 0;
    while (at < text.size())
    {
        if (IsBlank(text[at]))
        {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !IsBlank(text[end]))
            ++end;
        tokens.push_back(text.substr(at, end - at));
        at = end;
    }
    return tokens;
}

// Takes plain decimal digits only; a sign fails. 20 digits are enough for the largest 64-bit
// value, and leading zeros count towards that length.
std::optional<std::uint64_t> Number(std::string_view token, std::uint64_t max)
{
    if (token.empty() || token.size() > 20)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : token)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        unsigned digit = unsigned(c - '0');
        // Checked before multiplying, so `value` can neither pass `max` nor wrap. With max
        // 4294967295 and value 429496729, digit 5 gives 4294967290 / 10 = 429496729 and passes;
        // digit 6 gives 429496728 and fails. `max` must be at least 9, or the subtraction would
        // wrap.
        if (value > (max - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Two digits make one byte, high half first: "0aFF" gives 0x0A, 0xFF. An odd count, no digits at
// all or one bad digit fails the whole string.
std::optional<std::string> HexBytes(std::string_view hex)
{
    if (hex.empty() || hex.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2)
    {
        int high = HexDigit(hex[i]);
        int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += char(high * 16 + low);
    }
    return bytes;
}

// Connect and Open are absent because they bring the connection about; ParseScript checks them
// separately. A new verb lands in the default and is accepted without a connection until it is
// listed here.
bool NeedsPipe(Verb verb)
{
    switch (verb)
    {
    case Verb::Send:
    case Verb::Raw:
    case Verb::Bulk:
    case Verb::Expect:
    case Verb::Next:
    case Verb::Close:
        return true;
    default:
        return false;
    }
}

struct Word
{
    std::string_view name;
    Verb verb;
};

constexpr Word kWords[] = {
    {"transcript", Verb::Transcript},
    {"watchdog", Verb::Watchdog},
    {"connect", Verb::Connect},
    {"send", Verb::Send},
    {"raw", Verb::Raw},
    {"bulk", Verb::Bulk},
    {"expect", Verb::Expect},
    {"next", Verb::Next},
    {"sleep", Verb::Sleep},
    {"freeze", Verb::Freeze},
    {"close", Verb::Close},
    {"exit", Verb::Exit},
    {"crash", Verb::Crash},
    {"listen", Verb::Listen},
    {"answer", Verb::Answer},
    {"answerraw", Verb::AnswerRaw},
    {"answerbulk", Verb::AnswerBulk},
    {"hangup", Verb::Hangup},
    {"open", Verb::Open},
    {"delegate", Verb::Delegate},
    {"window", Verb::Window},
};

// Fills everything but `line`; false when the arguments do not fit the command.
bool ParseArguments(Command& command, std::string_view rest, char separator)
{
    std::vector<std::string_view> args = Tokens(rest);
    switch (command.verb)
    {
    // ParseLine has already taken off exactly one separator, so a second space after the command
    // word belongs to the message. A TAB as that separator is refused, and a missing message is
    // accepted as empty text.
    case Verb::Send:
    case Verb::Next:
    case Verb::Answer:
        // The message is the line's remainder as it stands, blanks and TABs included.
        if (separator == '\t')
            return false;
        command.text = std::string(rest);
        return true;
    case Verb::Transcript:
    case Verb::Delegate:
    {
        // Trims only the ends, so a path with blanks inside stays whole; the split `args` would
        // break it up.
        std::size_t first = rest.find_first_not_of(" \t");
        if (first == std::string_view::npos)
            return false;
        std::size_t last = rest.find_last_not_of(" \t");
        command.text = std::string(rest.substr(first, last - first + 1));
        return true;
    }
    case Verb::Watchdog:
    case Verb::Sleep:
    case Verb::Freeze:
    case Verb::Exit:
    {
        if (args.size() != 1)
            return false;
        auto value = Number(args[0], command.verb == Verb::Exit ? kMaxExitCode : kMaxMs);
        command.number = value.value_or(0);
        return value.has_value();
    }
    case Verb::Expect:
    {
        if (args.empty() || args.size() > 2)
            return false;
        command.text = orv::UnescapeField(args[0]);
        // The wait when the line gives no second argument: 15 seconds.
        command.number = 15000;
        if (args.size() == 2)
        {
            auto value = Number(args[1], kMaxMs);
            command.number = value.value_or(0);
            return value.has_value();
        }
        return true;
    }
    case Verb::Raw:
    case Verb::AnswerRaw:
    {
        // The groups are joined before decoding, so blanks may fall anywhere: "0a ff" and "0 aff"
        // give the same two bytes.
        std::string hex;
        for (std::string_view arg : args)
            hex += arg;
        auto bytes = HexBytes(hex);
        command.text = bytes.value_or(std::string());
        return bytes.has_value();
    }
    case Verb::Bulk:
    case Verb::AnswerBulk:
    {
        if (args.size() != 2 || args[1].size() > 2)
            return false;
        auto count = Number(args[0], kMaxBulk);
        // A single digit is padded to a pair, since HexBytes refuses odd lengths: "7" becomes
        // "07".
        auto byte = HexBytes(args[1].size() == 1 ? "0" + std::string(args[1]) : std::string(args[1]));
        if (!count || *count == 0 || !byte)
            return false;
        command.number = *count;
        command.text = *byte;
        return true;
    }
    case Verb::Connect:
    case Verb::Close:
    case Verb::Crash:
    case Verb::Listen:
    case Verb::Hangup:
    case Verb::Open:
    case Verb::Window:
        // Trailing blanks pass, as they yield no tokens; anything else after the word makes the
        // line bad.
        return args.empty();
    }
    return false;
}

// Splits off the command word and leaves the rest untouched, because some verbs care about its
// blanks. A separator of '\0' means the line ended with the word.
std::optional<Command> ParseLine(std::string_view line)
{
    std::size_t start = 0;
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    std::size_t end = start;
    while (end < line.size() && !IsBlank(line[end]))
        ++end;
    std::string_view name = line.substr(start, end - start);
    char separator = end < line.size() ? line[end] : '\0';
    std::string_view rest = end < line.size() ? line.substr(end + 1) : std::string_view();
    for (const Word& word : kWords)
    {
        if (word.name != name)
            continue;
        Command command;
        command.verb = word.verb;
        if (!ParseArguments(command, rest, separator))
            return std::nullopt;
        return command;
    }
    return std::nullopt;
}

// '#' starts a comment only as the first non-blank character; later in a line it is part of the
// arguments.
bool IsIgnored(std::string_view line)
{
    std::size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos || line[first] == '#';
}

} // namespace

// Follows the connection state line by line without running anything, and stops at the first line
// that does not parse or comes in the wrong state.
Script ParseScript(std::string_view text)
{
    // Left in place, the mark would become part of the first command word, which would then match
    // nothing.
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (text.substr(0, kBom.size()) == kBom)
        text.remove_prefix(kBom.size());

    Script script;
    bool connected = false;
    int number = 0;
    while (!text.empty())
    {
        std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        // The last line may lack its LF. npos + 1 would wrap to 0, remove nothing and loop
        // forever.
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        // Counted before ignored lines are skipped, so the number matches the line in the script's
        // text.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (IsIgnored(line))
            continue;

        std::optional<Command> command = ParseLine(line);
        // The pipe is there only between a connect and a close.
        bool connects = command && (command->verb == Verb::Connect || command->verb == Verb::Open);
        // A "send" before any connect is bad, and so is a second "connect" or "open" without a
        // "close" between. Other verbs fit in either state, and "hangup" does not change it.
        bool fits = command && (NeedsPipe(command->verb) ? connected : !(connects && connected));
        if (!fits)
        {
            script.badLine = number;
            return script;
        }
        if (connects)
            connected = true;
        else if (command->verb == Verb::Close)
            connected = false;
        command->line = number;
        script.commands.push_back(std::move(*command));
    }
    return script;
}

} // namespace standin
