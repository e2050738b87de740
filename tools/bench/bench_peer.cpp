// The smallest file manager the benchmarks need: connects, reads up to "go" and notes the time, sends
// "ready" as docs/protocol.md asks of every file manager, plays the part the shared block asks for, and
// ends on "close", on a broken pipe, or by its watchdog. It has no window, so "ready" names none.
//   orv_bench_peer.exe --picker <pipe name> <shared block name>
#include "bench_shared.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace
{

using orvbench::PeerMode;
using orvbench::SharedBlock;

constexpr DWORD kWatchdogMs = 120000;
constexpr DWORD kChunkBytes = 65536;

LONGLONG Now()
{
    LARGE_INTEGER ticks;
    QueryPerformanceCounter(&ticks);
    return ticks.QuadPart;
}

DWORD WINAPI Watchdog(void*)
{
    Sleep(kWatchdogMs);
    ExitProcess(3);
}

// The words after --picker, split at blanks: the library quotes only the executable.
bool Arguments(std::wstring& pipeName, std::wstring& blockName)
{
    std::wstring_view line = GetCommandLineW();
    size_t at = line.find(L" --picker ");
    if (at == std::wstring_view::npos)
        return false;
    line.remove_prefix(at + 10);
    size_t blank = line.find(L' ');
    if (blank == std::wstring_view::npos)
        return false;
    pipeName = line.substr(0, blank);
    blockName = line.substr(blank + 1);
    while (!blockName.empty() && blockName.back() == L' ')
        blockName.pop_back();
    return !pipeName.empty() && !blockName.empty();
}

class Pipe
{
  public:
    explicit Pipe(HANDLE handle) : handle_(handle) {}
    ~Pipe() { CloseHandle(handle_); }

    bool Write(std::string_view bytes)
    {
        while (!bytes.empty())
        {
            DWORD written = 0;
            if (!WriteFile(handle_, bytes.data(), DWORD(bytes.size()), &written, nullptr))
                return false;
            bytes.remove_prefix(written);
        }
        return true;
    }

    // The next line without its LF; false when the pipe ends first. Lines are taken from an offset, so
    // a chunk of many lines costs time linear in its length.
    bool ReadLine(std::string& line)
    {
        for (;;)
        {
            size_t lf = pending_.find('\n', std::max(start_, searched_));
            if (lf != std::string::npos)
            {
                line.assign(pending_, start_, lf - start_);
                start_ = lf + 1;
                return true;
            }
            pending_.erase(0, start_);
            start_ = 0;
            searched_ = pending_.size();
            char chunk[kChunkBytes];
            DWORD count = 0;
            if (!ReadFile(handle_, chunk, kChunkBytes, &count, nullptr) || count == 0)
                return false;
            pending_.append(chunk, count);
        }
    }

  private:
    HANDLE handle_;
    std::string pending_;
    size_t start_ = 0;
    size_t searched_ = 0;
};

HANDLE Connect(const std::wstring& name)
{
    for (int attempt = 0; attempt < 500; ++attempt)
    {
        HANDLE pipe =
            CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe != INVALID_HANDLE_VALUE)
            return pipe;
        Sleep(10);
    }
    return INVALID_HANDLE_VALUE;
}

bool ReadUntilGo(Pipe& pipe, SharedBlock& block)
{
    std::string line;
    block.capturedBytes = 0;
    while (pipe.ReadLine(line))
    {
        if (size_t(block.capturedBytes) + line.size() + 1 <= orvbench::kCaptureBytes)
        {
            line.copy(block.captured + block.capturedBytes, line.size());
            block.capturedBytes += LONG(line.size());
            block.captured[block.capturedBytes++] = '\n';
        }
        if (line == "go")
        {
            block.goTicks = Now();
            return true;
        }
    }
    return false;
}

bool AwaitReply(Pipe& pipe)
{
    std::string line;
    while (pipe.ReadLine(line))
    {
        if (line.compare(0, 6, "reply\t") == 0)
            return true;
    }
    return false;
}

void AwaitClose(Pipe& pipe)
{
    std::string line;
    while (pipe.ReadLine(line))
    {
        if (line == "close")
            return;
    }
}

int Play(Pipe& pipe, SharedBlock& block)
{
    std::string_view message(block.message, size_t(block.messageBytes));
    if (block.mode != PeerMode::Drain && (!ReadUntilGo(pipe, block) || !pipe.Write("ready\t0\n")))
        return 5;
    switch (block.mode)
    {
    case PeerMode::Cancel:
        pipe.Write("cancel\n");
        break;
    case PeerMode::Ready:
        break;
    case PeerMode::RoundTrips:
        for (LONG i = 0; i < block.count && i < LONG(orvbench::kMaxRoundTrips); ++i)
        {
            LONGLONG start = Now();
            if (!pipe.Write(message) || !AwaitReply(pipe))
                return 5;
            block.roundTripTicks[i] = Now() - start;
            block.roundTrips = i + 1;
        }
        pipe.Write("cancel\n");
        break;
    case PeerMode::Answer:
        block.answerSentTicks = Now();
        pipe.Write(message);
        break;
    case PeerMode::Drain:
        break;
    }
    AwaitClose(pipe);
    return 0;
}

} // namespace

int main()
{
    CloseHandle(CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));
    std::wstring pipeName;
    std::wstring blockName;
    if (!Arguments(pipeName, blockName))
        return 2;
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, blockName.c_str());
    auto* block =
        mapping ? static_cast<SharedBlock*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
    if (!block)
        return 2;
    block->peerProcessId = GetCurrentProcessId();
    HANDLE handle = Connect(pipeName);
    if (handle == INVALID_HANDLE_VALUE)
        return 7;
    Pipe pipe(handle);
    return Play(pipe, *block);
}
