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

#include "base/raii.h"
#include "wire/overlapped_io.h"
#include "wire/resident_pipe.h"

#include <shellapi.h>

#include <algorithm>
#include <memory>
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

// Reads and writes one at a time on a handle its caller owns; a pipe handed over by the resident's
// listener is overlapped, and its operations are waited for at once.
class Pipe
{
  public:
    explicit Pipe(HANDLE handle, bool overlapped = false) : handle_(handle)
    {
        if (overlapped)
            event_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    }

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
        overlapped.hEvent = event_.get();
        ResetEvent(event_.get());
        orv::IoResult result =
            orv::AwaitStarted(handle_, overlapped, operation(handle_, bytes, size, nullptr, &overlapped));
        count = result.bytes;
        return result.ok();
    }

    HANDLE handle_;
    orv::UniqueHandle event_;
    std::string pending_;
    size_t start_ = 0;
    size_t searched_ = 0;
};

orv::UniqueFile Connect(const std::wstring& name)
{
    for (int attempt = 0; attempt < 500; ++attempt)
    {
        orv::UniqueFile pipe(
            CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (pipe)
            return pipe;
        Sleep(10);
    }
    return {};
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

// The view outlives the mapping's handle: it holds the mapping itself.
SharedBlock* OpenBlock(const std::wstring& name)
{
    orv::UniqueHandle mapping(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()));
    return mapping ? static_cast<SharedBlock*>(MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0))
                   : nullptr;
}

struct ResidentSession
{
    orv::UniqueFile pipe;
    SharedBlock* block;
};

DWORD WINAPI ServeSession(void* parameter)
{
    std::unique_ptr<ResidentSession> session(static_cast<ResidentSession*>(parameter));
    SharedBlock& block = *session->block;
    {
        Pipe pipe(session->pipe.get(), true);
        Play(pipe, block);
    }
    // Closed before the session counts as ended.
    session.reset();
    InterlockedIncrement(&block.residentSessionsEnded);
    return 0;
}

int Serve(SharedBlock& block)
{
    orvtools::ResidentListener::Options options;
    options.accept = [&](orv::UniqueFile& pipe, const orv::ServeRequest&) -> const char* {
        auto session = std::make_unique<ResidentSession>(ResidentSession{std::move(pipe), &block});
        orv::UniqueHandle thread(CreateThread(nullptr, 0, ServeSession, session.get(), 0, nullptr));
        if (!thread)
            return "busy";
        session.release();
        InterlockedIncrement(&block.residentSessions);
        return nullptr;
    };
    orvtools::ResidentListener listener(options);
    if (listener.Start())
        return 7;
    // Ended by the benchmark or the watchdog.
    orv::UniqueHandle never(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    listener.Run(never.get());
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
    SharedBlock* block;
};

DWORD WINAPI Hostile(void* parameter)
{
    HostileInstance instance = *static_cast<HostileInstance*>(parameter);
    delete static_cast<HostileInstance*>(parameter);
    orv::UniqueFile pipe =
        orvtools::CreateResidentInstance(instance.name, instance.logonSid, 8, instance.first);
    if (!pipe)
        return 1;
    orv::UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    for (;;)
    {
        OVERLAPPED overlapped = {};
        overlapped.hEvent = event.get();
        if (!ConnectNamedPipe(pipe.get(), &overlapped) && GetLastError() == ERROR_IO_PENDING)
            (void)orv::AwaitIo(pipe.get(), overlapped, INFINITE);
        InterlockedIncrement(&instance.block->residentConnections);
        {
            Pipe client(pipe.get(), true);
            std::string line;
            if (client.ReadLine(line) && instance.accept)
                client.Write("accept\n");
            // Holds the connection until the host gives up and closes it.
            while (client.ReadLine(line))
            {
            }
        }
        DisconnectNamedPipe(pipe.get());
    }
}

int Hold(SharedBlock& block, bool accept)
{
    orv::TokenFacts facts;
    if (orv::ReadProcessTokenFacts(GetCurrentProcess(), facts) || facts.logonSid.empty())
        return 7;
    orv::UniqueHandle mutex(CreateMutexW(nullptr, FALSE, orv::ResidentMutexName(facts.userSid).c_str()));
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS)
        return 7;
    std::wstring name = orv::ResidentPipeName(facts.userSid, facts.session);
    for (int i = 0; i < 8; ++i)
        orv::UniqueHandle(CreateThread(nullptr, 0, Hostile,
                                       new HostileInstance{name, facts.logonSid, accept, i == 0, &block}, 0,
                                       nullptr));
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
        return Hold(*block, mode == L"accept");
    return 2;
}

} // namespace

int main()
{
    orv::UniqueHandle(CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));
    int argc = 0;
    orv::UniqueLocalMem<wchar_t*> arguments(CommandLineToArgvW(GetCommandLineW(), &argc));
    wchar_t** argv = arguments.get();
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
    orv::UniqueFile handle = Connect(pipeName);
    if (!handle)
        return 7;
    Pipe pipe(handle.get());
    return Play(pipe, *block);
}
