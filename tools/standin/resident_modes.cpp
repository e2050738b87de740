/*
 * Plays the listening end of a resident's pipe one step at a time and records what happens at each
 * step. Listen sets up the pipe instances on first use, waits for a client on any of them and
 * reads its line into request_. Answer and Hangup then act on current_, the instance Listen chose,
 * while OpenPrivate and Delegate use the pipe named in request_, so Listen has to come before
 * them. Hangup, which Listen also calls first, makes the instance ready for another client.
 */
#include "resident_modes.h"

#include "pipe_peer.h"
#include "resident_listener.h"
#include "window_pump.h"

#include "text/utf.h"
#include "wire/codec.h"

namespace standin
{
namespace
{

constexpr DWORD kInstances = 4;

// The bytes are read as unsigned char, because a negative char would index outside kDigits. 0xE9
// gives 14 and 9, so "e9".
std::string Hex(std::string_view bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes)
    {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Waits for an overlapped operation, pumping; false when it failed.
bool Complete(HANDLE pipe, OVERLAPPED& overlapped, bool started, DWORD& count)
{
    count = 0;
    if (!started)
        return false;
    // The wait has no deadline because the OVERLAPPED lives on the caller's stack: returning while
    // the operation was still pending would leave the system writing to a dead frame.
    WaitPumping({overlapped.hEvent}, kForever);
    return GetOverlappedResult(pipe, &overlapped, &count, FALSE) != FALSE;
}

// An operation that finished at once counts as started too. Its event is set as well, so Complete
// treats both cases alike.
bool Started(BOOL result)
{
    return result || GetLastError() == ERROR_IO_PENDING;
}

} // namespace

ResidentSide::~ResidentSide()
{
    for (Instance& instance : instances_)
    {
        if (instance.pipe != INVALID_HANDLE_VALUE)
        {
            CancelIoEx(instance.pipe, nullptr);
            CloseHandle(instance.pipe);
        }
        if (instance.event)
            CloseHandle(instance.event);
    }
    if (mutex_)
        CloseHandle(mutex_);
}

bool ResidentSide::Start()
{
    orv::TokenFacts facts;
    if (const char* failure = orv::ReadProcessTokenFacts(GetCurrentProcess(), facts))
    {
        transcript_.Event(std::string("resident token ") + failure);
        return false;
    }
    mutex_ = CreateMutexW(nullptr, FALSE, orv::ResidentMutexName(facts.userSid).c_str());
    // CreateMutexW returns a valid handle even when the mutex already existed, so only the last
    // error tells whether another resident holds the name. The destructor closes the handle in
    // either case.
    if (!mutex_ || GetLastError() == ERROR_ALREADY_EXISTS)
    {
        transcript_.Event("resident another");
        return false;
    }
    std::wstring name = orv::ResidentPipeName(facts.userSid, facts.session);
    // Sized once, before any Arm: a pending connect keeps the address of its instance's
    // OVERLAPPED, so the vector must not reallocate afterwards.
    instances_.resize(kInstances);
    for (DWORD i = 0; i < kInstances; ++i)
    {
        Instance& instance = instances_[i];
        instance.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        instance.overlapped.hEvent = instance.event;
        instance.pipe = orvtools::CreateResidentInstance(name, facts.logonSid, kInstances, i == 0);
        if (instance.pipe == INVALID_HANDLE_VALUE || !instance.event)
        {
            transcript_.Event("resident pipe " + std::to_string(GetLastError()));
            return false;
        }
        Arm(instance);
    }
    transcript_.Event("resident listening");
    return true;
}

// Leaves the event either waiting on a pending connect or already set. The pending flag tells
// Listen whether the OVERLAPPED holds a result worth asking for.
void ResidentSide::Arm(Instance& instance)
{
    ResetEvent(instance.event);
    instance.pending = false;
    if (ConnectNamedPipe(instance.pipe, &instance.overlapped))
        SetEvent(instance.event);
    else if (GetLastError() == ERROR_IO_PENDING)
        instance.pending = true;
    else
        SetEvent(instance.event); // connected already, or failed: Listen sorts it out
}

bool ResidentSide::Listen()
{
    if (instances_.empty() && !Start())
        return false;
    // Frees the previous client's instance first, so that it too can take the next client.
    Hangup();
    // Kept in the order of instances_, because the index that the wait returns is used to pick the
    // instance.
    std::vector<HANDLE> events;
    for (Instance& instance : instances_)
        events.push_back(instance.event);
    Instance* client = nullptr;
    while (!client)
    {
        int woke = WaitPumping(std::span<const HANDLE>(events), kForever);
        Instance& instance = instances_[size_t(woke)];
        DWORD ignored = 0;
        bool ok =
            !instance.pending || GetOverlappedResult(instance.pipe, &instance.overlapped, &ignored, FALSE);
        ULONG pid = 0;
        // Asking for the client's process id also weeds out an instance whose connect failed. Such
        // an instance is disconnected and armed again, and the wait goes on.
        if (ok && GetNamedPipeClientProcessId(instance.pipe, &pid))
        {
            client = &instance;
            transcript_.Event("handoff client " + std::to_string(pid));
        }
        else
        {
            DisconnectNamedPipe(instance.pipe);
            Arm(instance);
        }
    }
    current_ = client;
    // From here the connect's event serves the reads and writes. Clients that connect to other
    // instances meanwhile leave their manual-reset events set, so a later Listen finds them.
    ResetEvent(client->event);

    std::string line;
    char chunk[1024];
    for (;;)
    {
        OVERLAPPED overlapped = {};
        overlapped.hEvent = client->event;
        ResetEvent(client->event);
        DWORD count = 0;
        bool read =
            Complete(client->pipe, overlapped,
                     Started(ReadFile(client->pipe, chunk, sizeof chunk, nullptr, &overlapped)), count);
        if (!read)
        {
            transcript_.Event("handoff closed after " + std::to_string(line.size()) + " bytes");
            // Still true: a client that left is an outcome for the script to go on from, and false
            // is kept for a failed Start. current_ stays set until Hangup.
            return true;
        }
        transcript_.Event("read " + Hex(std::string_view(chunk, count)));
        line.append(chunk, count);
        size_t end = line.find('\n');
        if (end != std::string::npos)
        {
            // Cuts the LF and whatever followed it, so "a\nbc" is parsed as "a"; the "read" event
            // above has already recorded the extra bytes.
            line.resize(end);
            transcript_.Event("line " + orv::EscapeField(line));
            // Reset first, so that no field of an earlier hand-off survives into this one.
            request_ = orv::ServeRequest();
            const char* bad = orv::ParseServeLine(line, request_);
            ULONG pid = 0;
            GetNamedPipeClientProcessId(client->pipe, &pid);
            if (bad)
                transcript_.Event(std::string("serve bad ") + bad);
            else if (request_.hostPid != pid)
                transcript_.Event("serve pid mismatch");
            else
                transcript_.Event("serve ok");
            return true;
        }
        // Tested only after the search for LF, so a line completed by this read is parsed whatever
        // its length.
        if (line.size() > orv::kHandOffLineLimit)
        {
            transcript_.Event("handoff too long");
            return true;
        }
    }
}

void ResidentSide::Answer(std::string_view bytes)
{
    if (!current_)
    {
        transcript_.Event("answer without a hand-off");
        return;
    }
    OVERLAPPED overlapped = {};
    overlapped.hEvent = current_->event;
    ResetEvent(current_->event);
    DWORD count = 0;
    // Waits until the write completes. A short count is recorded as broken, just like an outright
    // failure.
    bool written = Complete(
        current_->pipe, overlapped,
        Started(WriteFile(current_->pipe, bytes.data(), DWORD(bytes.size()), nullptr, &overlapped)), count);
    transcript_.Event(written && count == bytes.size() ? "answered" : "answer broken");
}

void ResidentSide::Hangup()
{
    if (!current_)
        return;
    CancelIoEx(current_->pipe, nullptr);
    // A server instance must be disconnected before it can wait for a client again, so this comes
    // before Arm. Disconnecting discards any answer the client has not read yet.
    DisconnectNamedPipe(current_->pipe);
    Arm(*current_);
    current_ = nullptr;
}

HANDLE ResidentSide::OpenPrivate()
{
    HANDLE pipe = INVALID_HANDLE_VALUE;
    if (const char* failure = orvtools::OpenPrivatePipe(request_, pipe))
    {
        transcript_.Event(std::string("private ") + failure);
        return INVALID_HANDLE_VALUE;
    }
    transcript_.Event("private connected");
    return pipe;
}

void ResidentSide::Delegate(const std::string& script)
{
    wchar_t self[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, length);
    std::wstring scriptPath = orv::ToUtf16(script);
    std::wstring commandLine =
        L"\"" + path + L"\" --picker " + request_.privatePipeName + L" \"" + scriptPath + L"\"";
    // The command line is passed through data() because CreateProcessW may write into that buffer.
    // No handles are inherited: the new process opens the private pipe by its name.
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
    {
        transcript_.Event("delegate failed " + std::to_string(GetLastError()));
        return;
    }
    // Closing these handles does not end the child, which runs on without being waited for.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    transcript_.Event("delegated " + std::to_string(info.dwProcessId));
}

} // namespace standin
