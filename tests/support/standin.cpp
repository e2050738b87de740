// Script files, transcripts and the environment that makes the library start the stand-in.
#include "support/standin.h"

namespace orvtest
{
namespace
{

std::string Utf8(const std::wstring& text)
{
    // The first call only measures. Since the length is passed in, no terminator is counted, and
    // the result has exactly the text's bytes; an empty text gives 0 and so an empty string.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), bytes, nullptr, nullptr);
    return out;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

} // namespace

std::string WireForm(const orv::PickerMessage& fields)
{
    std::string wire = orv::EncodeMessage(fields);
    // Drops the LF that ends an encoded message. Transcript() cuts it from its lines as well, so
    // the two can be compared directly.
    wire.pop_back();
    return wire;
}

// The paths are built from dir_, which is declared before them and so is constructed first; moving
// it below them in the class would break this.
StandinScript::StandinScript(const std::vector<std::string>& lines)
    : scriptPath_(dir_.File(L"script.txt")), transcriptPath_(dir_.File(L"transcript.txt"))
{
    std::string text = "transcript " + Utf8(transcriptPath_) + "\n";
    for (const std::string& line : lines)
        text += line + "\n";
    WriteFileBytes(scriptPath_, text);
}

std::wstring StandinScript::ExePath()
{
    return ProgramDir() + L"\\orv_standin.exe";
}

std::wstring StandinScript::Argument() const
{
    return L"\"" + scriptPath_ + L"\"";
}

std::wstring StandinScript::CommandLine(const std::wstring& pipeName) const
{
    // The two paths are quoted because they may contain spaces. The pipe name is not, so it must
    // have none.
    return L"\"" + ExePath() + L"\" --picker " + pipeName + L" " + Argument();
}

std::vector<std::string> StandinScript::Transcript() const
{
    std::string bytes = ReadBytes(transcriptPath_);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // For "a", LF, "b", LF, "c" this yields a and b; c is left for a later call.
    for (std::size_t lf = bytes.find('\n'); lf != std::string::npos; lf = bytes.find('\n', start))
    {
        lines.push_back(bytes.substr(start, lf - start));
        start = lf + 1;
    }
    // A line still being written has no LF yet.
    return lines;
}

std::vector<std::string> StandinScript::WaitForLine(const std::string& line, DWORD timeoutMs) const
{
    // The deadline is checked after each read, so a timeout of 0 still looks once. On a timeout
    // the lines come back without the awaited one, and the caller has to check for it.
    ULONGLONG giveUp = GetTickCount64() + timeoutMs;
    for (;;)
    {
        std::vector<std::string> lines = Transcript();
        for (const std::string& got : lines)
        {
            if (got == line)
                return lines;
        }
        if (GetTickCount64() >= giveUp)
            return lines;
        Sleep(20);
    }
}

ScopedStandin::ScopedStandin(const StandinScript& script)
{
    SetEnvironmentVariableW(L"ORVPICK_EXE", StandinScript::ExePath().c_str());
    SetEnvironmentVariableW(L"ORVPICK_EXTRA", script.Argument().c_str());
}

ScopedStandin::~ScopedStandin()
{
    SetEnvironmentVariableW(L"ORVPICK_EXE", nullptr);
    SetEnvironmentVariableW(L"ORVPICK_EXTRA", nullptr);
}

} // namespace orvtest
