// Every instance is a small state machine driven by its overlapped I/O, so that a client that holds
// its line or never reads the answer delays no other hand-off.
#include "resident_listener.h"

#include "wire/codec.h"
#include "wire/overlapped_io.h"

#include <sddl.h>

#include <algorithm>

namespace orvtools
{

namespace
{

constexpr DWORD kPipeBytes = 4096;

// Asks the system who is at the other end, so that Decide can compare the answer with the process
// id the client's line claims.
bool ClientPid(HANDLE pipe, DWORD& pid)
{
    ULONG value = 0;
    if (!GetNamedPipeClientProcessId(pipe, &value))
        return false;
    pid = value;
    return true;
}

} // namespace

struct ResidentListener::Slot
{
    enum class State
    {
        Idle,      // no connect outstanding (making one failed); retried on the next turn
        Listening, // ConnectNamedPipe outstanding
        Reading,   // reading the client's line
        Answering, // writing the answer
        Draining,  // waiting for the client to close, so that the answer is not discarded unread
    };

    orv::UniqueFile pipe;
    orv::UniqueHandle event;
    OVERLAPPED overlapped = {};
    State state = State::Idle;
    // True from the start of an operation until Advance or Reset has collected its result. While
    // it is true the system may use overlapped, chunk and answer, so the slot must not be freed or
    // reused.
    bool pending = false;
    // Counts only in Reading, Answering and Draining; a listening slot may wait forever.
    ULONGLONG deadline = 0;
    DWORD clientPid = 0;
    std::string line;
    std::string answer;
    char chunk[1024];
};

// The P keeps inherited entries out, which leaves two: read and write for the logon session, full
// access for the system account.
std::wstring ResidentAccessList(std::wstring_view logonSid)
{
    // FILE_GENERIC_READ | FILE_GENERIC_WRITE: the write half holds FILE_CREATE_PIPE_INSTANCE, which
    // Windows checks against this list for every instance after the first.
    return L"D:P(A;;0x0012019f;;;" + std::wstring(logonSid) + L")(A;;GA;;;SY)";
}

orv::UniqueFile CreateResidentInstance(const std::wstring& name, std::wstring_view logonSid,
                                       DWORD maxInstances, bool first)
{
    orv::UniqueLocalMem<void> descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(ResidentAccessList(logonSid).c_str(),
                                                              SDDL_REVISION_1, descriptor.put(), nullptr))
        return {};
    SECURITY_ATTRIBUTES attributes = {};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = descriptor.get();
    DWORD openMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    DWORD pipeMode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
    orv::UniqueFile pipe(CreateNamedPipeW(name.c_str(), openMode, pipeMode, maxInstances, kPipeBytes,
                                          kPipeBytes, 0, &attributes));
    DWORD error = GetLastError();
    descriptor.reset();
    SetLastError(error);
    return pipe;
}

const char* OpenPrivatePipe(const orv::ServeRequest& request, orv::UniqueFile& pipe)
{
    pipe.reset(CreateFileW(request.privatePipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (!pipe)
        return "connect";
    ULONG server = 0;
    if (!GetNamedPipeServerProcessId(pipe.get(), &server) || server != request.hostPid)
    {
        pipe.reset();
        return "server";
    }
    return nullptr;
}

std::string AnswerLine(const char* declineWord)
{
    if (!declineWord)
        return "accept\n";
    return orv::EncodeMessage({"decline", declineWord});
}

ResidentListener::ResidentListener(Options options) : options_(std::move(options))
{
    // One wait covers all the slots plus the stop event, and Windows allows MAXIMUM_WAIT_OBJECTS
    // (64) handles in it. So 100 becomes 63, and 0 becomes 1.
    options_.instances = std::clamp(options_.instances, 1u, unsigned(MAXIMUM_WAIT_OBJECTS - 1));
}

ResidentListener::~ResidentListener()
{
    // The OVERLAPPED is the kernel's until its operation has ended.
    for (const std::unique_ptr<Slot>& slot : slots_)
    {
        if (slot->pipe && slot->pending)
            orv::DrainIo(slot->pipe.get(), slot->overlapped);
    }
}

const char* ResidentListener::Start()
{
    orv::TokenFacts facts;
    if (orv::ReadProcessTokenFacts(GetCurrentProcess(), facts))
        return "token";
    if (facts.logonSid.empty())
        return "logon sid";
    // The mutex's existence is the claim: it lasts while any resident holds a handle, whatever thread.
    mutex_.reset(CreateMutexW(nullptr, FALSE, orv::ResidentMutexName(facts.userSid).c_str()));
    if (!mutex_)
        return "mutex";
    if (GetLastError() == ERROR_ALREADY_EXISTS)
    {
        mutex_.reset();
        return "another resident";
    }
    name_ = orv::ResidentPipeName(facts.userSid, facts.session);
    logonSid_ = facts.logonSid;
    for (unsigned i = 0; i < options_.instances; ++i)
    {
        Slot& slot = *slots_.emplace_back(std::make_unique<Slot>());
        slot.event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        slot.pipe = CreateResidentInstance(name_, logonSid_, options_.instances, i == 0);
        if (!slot.event || !slot.pipe)
            return "pipe";
        slot.overlapped.hEvent = slot.event.get();
    }
    return nullptr;
}

// Starts listening for the next client.
void ResidentListener::Arm(Slot& slot)
{
    slot.line.clear();
    slot.answer.clear();
    slot.clientPid = 0;
    slot.pending = false;
    slot.state = Slot::State::Listening;
    ResetEvent(slot.event.get());
    if (ConnectNamedPipe(slot.pipe.get(), &slot.overlapped))
    {
        SetEvent(slot.event.get());
        return;
    }
    DWORD error = GetLastError();
    if (error == ERROR_IO_PENDING)
        slot.pending = true;
    else if (error == ERROR_PIPE_CONNECTED)
        SetEvent(slot.event.get());
    else
        slot.state = Slot::State::Idle;
}

// Drops the client, whatever it was doing, and listens again.
void ResidentListener::Reset(Slot& slot)
{
    if (slot.pending)
    {
        orv::DrainIo(slot.pipe.get(), slot.overlapped);
        slot.pending = false;
    }
    DisconnectNamedPipe(slot.pipe.get());
    Arm(slot);
}

const char* ResidentListener::Decide(Slot& slot, std::string_view line)
{
    orv::ServeRequest request;
    if (const char* word = orv::ParseServeLine(line, request))
        return word;
    if (request.hostPid != slot.clientPid)
        return "pid";
    if (declining_)
        return "shutting-down";
    orv::UniqueFile privatePipe;
    if (const char* word = OpenPrivatePipe(request, privatePipe))
        return word;
    return options_.accept ? options_.accept(privatePipe, request) : "no-sessions";
}

void ResidentListener::Answer(Slot& slot, const char* declineWord)
{
    slot.answer = AnswerLine(declineWord);
    slot.state = Slot::State::Answering;
    ResetEvent(slot.event.get());
    if (!orv::IoStarted(WriteFile(slot.pipe.get(), slot.answer.data(), DWORD(slot.answer.size()), nullptr,
                                  &slot.overlapped)))
    {
        Reset(slot);
        return;
    }
    slot.pending = true;
}

// One completed operation of the slot, and the next one started.
void ResidentListener::Advance(Slot& slot)
{
    orv::IoResult result = orv::CompletedIo(slot.pipe.get(), slot.overlapped);
    bool ok = result.ok();
    DWORD count = result.bytes;
    bool wasPending = slot.pending;
    slot.pending = false;
    switch (slot.state)
    {
    case Slot::State::Idle:
        return;
    case Slot::State::Listening:
        if ((wasPending && !ok) || !ClientPid(slot.pipe.get(), slot.clientPid))
            return Reset(slot);
        slot.state = Slot::State::Reading;
        slot.deadline = GetTickCount64() + options_.lineDeadlineMs;
        count = 0;
        break;
    case Slot::State::Reading:
        if (!ok)
            return Reset(slot);
        if (options_.observeBytes)
            options_.observeBytes(std::string_view(slot.chunk, count));
        slot.line.append(slot.chunk, count);
        if (size_t end = slot.line.find('\n'); end != std::string::npos)
        {
            // The whole line is bounded, not only the bytes before an LF arrives.
            if (end > orv::kHandOffLineLimit)
                return Answer(slot, "too-long");
            std::string_view line(slot.line.data(), end);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            return Answer(slot, Decide(slot, line));
        }
        if (slot.line.size() > orv::kHandOffLineLimit)
            return Answer(slot, "too-long");
        break;
    case Slot::State::Answering:
        if (!ok)
            return Reset(slot);
        slot.state = Slot::State::Draining;
        slot.deadline = GetTickCount64() + options_.lineDeadlineMs;
        break;
    case Slot::State::Draining:
        if (!ok)
            return Reset(slot);
        break;
    }
    // Reading or draining: the next read.
    ResetEvent(slot.event.get());
    if (!orv::IoStarted(ReadFile(slot.pipe.get(), slot.chunk, sizeof slot.chunk, nullptr, &slot.overlapped)))
        return Reset(slot);
    slot.pending = true;
}

void ResidentListener::Run(HANDLE stop)
{
    for (const std::unique_ptr<Slot>& slot : slots_)
        Arm(*slot);
    std::vector<HANDLE> handles;
    for (;;)
    {
        handles.assign(1, stop);
        ULONGLONG now = GetTickCount64();
        ULONGLONG next = ~ULONGLONG(0);
        for (const std::unique_ptr<Slot>& slot : slots_)
        {
            if (slot->state == Slot::State::Idle)
                Arm(*slot);
            handles.push_back(slot->event.get());
            if (slot->state != Slot::State::Listening && slot->state != Slot::State::Idle)
                next = std::min(next, slot->deadline);
        }
        DWORD timeout =
            next == ~ULONGLONG(0) ? 1000 : DWORD(next > now ? std::min<ULONGLONG>(next - now, 1000) : 0);
        DWORD woke = WaitForMultipleObjects(DWORD(handles.size()), handles.data(), FALSE, timeout);
        if (woke == WAIT_OBJECT_0)
            return;
        if (woke > WAIT_OBJECT_0 && woke < WAIT_OBJECT_0 + handles.size())
            Advance(*slots_[woke - WAIT_OBJECT_0 - 1]);
        else if (woke == WAIT_FAILED)
            Sleep(10);
        now = GetTickCount64();
        for (const std::unique_ptr<Slot>& slot : slots_)
        {
            bool timed = slot->state != Slot::State::Listening && slot->state != Slot::State::Idle;
            if (timed && now >= slot->deadline)
                Reset(*slot);
        }
    }
}

} // namespace orvtools
