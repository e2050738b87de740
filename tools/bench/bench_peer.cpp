// The smallest file manager the benchmarks need: connects, reads up to "go" and notes the time, sends
// "ready" as docs/protocol.md asks of every file manager, plays the part the shared block asks for, and
// ends on "close", on a broken pipe, or by its watchdog. It has no window, so "ready" names none.
//   orv_bench_peer.exe --picker <pipe name> <shared block name>
// As the user's running file manager (docs/protocol.md, section 9), serving every hand-off on a thread
// of its own as above, or holding each hand-off without an answer, or answering "accept" and never
// connecting:
//   orv_bench_peer.exe --resident <shared block name> serve|hold|accept
#include "bench_shared.h"

#include "resident_listener.h"
#include "wire/resident_pipe.h"

#include <shellapi.h>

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

// Reads and writes one at a time; a pipe handed over by the resident's listener is overlapped, and its
// operations are waited for at once.
class Pipe
{
  public:
    explicit Pipe(HANDLE handle, bool overlapped = false) : handle_(handle)
    {
        if (overlapped)
            event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~Pipe()
    {
        if (handle_)
            CloseHandle(handle_);
        if (event_)
            CloseHandle(event_);
    }

    // Leaves the handle open: a pipe instance that serves the next client.
    void Release() { handle_ = nullptr; }

    bool Write(std::string_view bytes)
    {
        while (!bytes.empty())
        {
            DWORD written = 0;
            if (!Io(WriteFile, const_cast<char*>(bytes.data()), DWORD(bytes.size()), written))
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
            if (!Io(ReadFile, chunk, kChunkBytes, count) || count == 0)
                return false;
            pending_.append(chunk, count);
        }
    }

  private:
    template <class Operation> bool Io(Operation operation, char* bytes, DWORD size, DWORD& count)
    {
        if (!event_)
            return operation(handle_, bytes, size, &count, nullptr);
        OVERLAPPED overlapped = {};
        overlapped.hEvent = event_;
        ResetEvent(event_);
        if (!operation(handle_, bytes, size, nullptr, &overlapped) && GetLastError() != ERROR_IO_PENDING)
            return false;
        return GetOverlappedResult(handle_, &overlapped, &count, TRUE);
    }

    HANDLE handle_;
    HANDLE event_ = nullptr;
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

SharedBlock* OpenBlock(const std::wstring& name)
{
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    return mapping ? static_cast<SharedBlock*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
}

struct ResidentSession
{
    HANDLE pipe;
    SharedBlock* block;
};

DWORD WINAPI ServeSession(void* parameter)
{
    ResidentSession session = *static_cast<ResidentSession*>(parameter);
    delete static_cast<ResidentSession*>(parameter);
    {
        Pipe pipe(session.pipe, true);
        Play(pipe, *session.block);
    }
    InterlockedIncrement(&session.block->residentSessionsEnded);
    return 0;
}

int Serve(SharedBlock& block)
{
    orvtools::ResidentListener::Options options;
    options.accept = [&](HANDLE pipe, const orv::ServeRequest&) -> const char*
    {
        auto* session = new ResidentSession{pipe, &block};
        HANDLE thread = CreateThread(nullptr, 0, ServeSession, session, 0, nullptr);
        if (!thread)
        {
            delete session;
            return "busy";
        }
        CloseHandle(thread);
        InterlockedIncrement(&block.residentSessions);
        return nullptr;
    };
    orvtools::ResidentListener listener(options);
    if (listener.Start())
        return 7;
    // Ended by the benchmark or the watchdog.
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    listener.Run(never);
    return 0;
}

// One instance of a resident that takes each hand-off's line and then answers nothing, or "accept"
// without ever opening the private pipe; it lets go when the host closes.
struct HostileInstance
{
    std::wstring name;
    std::wstring logonSid;
    bool accept;
    bool first;
};

DWORD WINAPI Hostile(void* parameter)
{
    HostileInstance instance = *static_cast<HostileInstance*>(parameter);
    delete static_cast<HostileInstance*>(parameter);
    HANDLE pipe = orvtools::CreateResidentInstance(instance.name, instance.logonSid, 8, instance.first);
    if (pipe == INVALID_HANDLE_VALUE)
        return 1;
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (;;)
    {
        OVERLAPPED overlapped = {};
        overlapped.hEvent = event;
        DWORD count = 0;
        if (!ConnectNamedPipe(pipe, &overlapped) && GetLastError() == ERROR_IO_PENDING)
            GetOverlappedResult(pipe, &overlapped, &count, TRUE);
        Pipe client(pipe, true);
        std::string line;
        if (client.ReadLine(line) && instance.accept)
            client.Write("accept\n");
        // Holds the connection until the host gives up and closes it.
        while (client.ReadLine(line))
        {
        }
        DisconnectNamedPipe(pipe);
        client.Release();
    }
}

int Hold(bool accept)
{
    orv::TokenFacts facts;
    if (orv::ReadProcessTokenFacts(GetCurrentProcess(), facts) || facts.logonSid.empty())
        return 7;
    HANDLE mutex = CreateMutexW(nullptr, FALSE, orv::ResidentMutexName(facts.userSid).c_str());
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS)
        return 7;
    std::wstring name = orv::ResidentPipeName(facts.userSid, facts.session);
    for (int i = 0; i < 8; ++i)
        CloseHandle(CreateThread(nullptr, 0, Hostile, new HostileInstance{name, facts.logonSid, accept, i == 0},
                                 0, nullptr));
    Sleep(INFINITE);
    return 0;
}

int Resident(int argc, wchar_t** argv)
{
    SharedBlock* block = argc == 4 ? OpenBlock(argv[2]) : nullptr;
    if (!block)
        return 2;
    std::wstring_view mode = argv[3];
    if (mode == L"serve")
        return Serve(*block);
    if (mode == L"hold" || mode == L"accept")
        return Hold(mode == L"accept");
    return 2;
}

} // namespace

int main()
{
    CloseHandle(CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv && argc > 1 && std::wstring_view(argv[1]) == L"--resident")
        return Resident(argc, argv);
    std::wstring pipeName;
    std::wstring blockName;
    if (!Arguments(pipeName, blockName))
        return 2;
    SharedBlock* block = OpenBlock(blockName);
    if (!block)
        return 2;
    block->peerProcessId = GetCurrentProcessId();
    HANDLE handle = Connect(pipeName);
    if (handle == INVALID_HANDLE_VALUE)
        return 7;
    Pipe pipe(handle);
    return Play(pipe, *block);
}
