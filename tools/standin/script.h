// The stand-in's script: one command a line, parsed and checked as a whole before any of it runs, so a
// typo cannot leave a test half a conversation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace standin
{

enum class Verb
{
    Transcript,
    Watchdog,
    Connect,
    Send,
    Raw,
    Bulk,
    Expect,
    Next,
    Sleep,
    Freeze,
    Close,
    Exit,
    Crash,
    // Resident mode: the hand-off pipe, and the private pipe it names.
    Listen,
    Answer,
    AnswerRaw,
    AnswerBulk,
    Hangup,
    Open,
    Delegate,
    // Makes the stand-in's window now, so that a session's "ready" can name a window older than it.
    Window,
};

struct Command
{
    Verb verb = Verb::Connect;
    int line = 0;
    // Transcript, Delegate: the path. Send, Next, Answer: the wire form before substitution. Expect:
    // the verb, unescaped. Raw, AnswerRaw: the bytes. Bulk, AnswerBulk: the one byte value.
    std::string text;
    // Watchdog, Expect, Sleep, Freeze: milliseconds. Exit: the code. Bulk, AnswerBulk: the byte count.
    std::uint64_t number = 0;
};

struct Script
{
    // When a line is bad, the commands before it.
    std::vector<Command> commands;
    // The first bad line, or 0.
    int badLine = 0;
};

Script ParseScript(std::string_view text);

} // namespace standin
