#include "resident_modes.h"

#include "pipe_peer.h"
#include "resident_listener.h"
#include "window_pump.h"

#include "text/utf.h"
#include "wire/codec.h"
#include "wire/overlapped_io.h"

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
bool Complete(HANDLE pipe, OVERLAPPED& overlapped, BOOL startResult, DWORD& count)
{
    count = 0;
    if (!orv::IoStarted(startResult))
        return false;
    WaitPumping({overlapped.hEvent}, kForever);
    orv::IoResult result = orv::CompletedIo(pipe, overlapped);
    count = result.bytes;
    return result.ok();
}

} // namespace

ResidentSide::~ResidentSide()
{
    // The OVERLAPPED is the kernel's until its operation has ended.
    for (Instance& instance : instances_)
    {
        if (instance.pipe && instance.pending)
            orv::DrainIo(instance.pipe.get(), instance.overlapped);
    }
}

bool ResidentSide::Start()
{
    orv::TokenFacts facts;
    if (const char* failure = orv::ReadProcessTokenFacts(GetCurrentProcess(), facts))
    {
        transcript_.Event(std::string("resident token ") + failure);
        return false;
    }
    mutex_.reset(CreateMutexW(nullptr, FALSE, orv::ResidentMutexName(facts.userSid).c_str()));
    if (!mutex_ || GetLastError() == ERROR_ALREADY_EXISTS)
    {
        transcript_.Event("resident another");
        return false;
    }
    std::wstring name = orv::ResidentPipeName(facts.userSid, facts.session);
    instances_.resize(kInstances);
    for (DWORD i = 0; i < kInstances; ++i)
    {
        Instance& instance = instances_[i];
        instance.event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        instance.overlapped.hEvent = instance.event.get();
        instance.pipe = orvtools::CreateResidentInstance(name, facts.logonSid, kInstances, i == 0);
        if (!instance.pipe || !instance.event)
        {
            transcript_.Event("resident pipe " + std::to_string(GetLastError()));
            return false;
        }
        Arm(instance);
    }
    transcript_.Event("resident listening");
    return true;
}

void ResidentSide::Arm(Instance& instance)
{
    ResetEvent(instance.event.get());
    instance.pending = false;
    if (ConnectNamedPipe(instance.pipe.get(), &instance.overlapped))
        SetEvent(instance.event.get());
    else if (GetLastError() == ERROR_IO_PENDING)
        instance.pending = true;
    else
        SetEvent(instance.event.get()); // connected already, or failed: Listen sorts it out
}

bool ResidentSide::Listen()
{
    if (instances_.empty() && !Start())
        return false;
    Hangup();
    std::vector<HANDLE> events;
    for (Instance& instance : instances_)
        events.push_back(instance.event.get());
    Instance* client = nullptr;
    while (!client)
    {
        int woke = WaitPumping(std::span<const HANDLE>(events), kForever);
        Instance& instance = instances_[size_t(woke)];
        bool ok = !instance.pending || orv::CompletedIo(instance.pipe.get(), instance.overlapped).ok();
        instance.pending = false;
        ULONG pid = 0;
        if (ok && GetNamedPipeClientProcessId(instance.pipe.get(), &pid))
        {
            client = &instance;
            transcript_.Event("handoff client " + std::to_string(pid));
        }
        else
        {
            DisconnectNamedPipe(instance.pipe.get());
            Arm(instance);
        }
    }
    current_ = client;
    ResetEvent(client->event.get());

    std::string line;
    char chunk[1024];
    for (;;)
    {
        OVERLAPPED overlapped = {};
        overlapped.hEvent = client->event.get();
        ResetEvent(client->event.get());
        DWORD count = 0;
        HANDLE pipe = client->pipe.get();
        bool read =
            Complete(pipe, overlapped, ReadFile(pipe, chunk, sizeof chunk, nullptr, &overlapped), count);
        if (!read)
        {
            transcript_.Event("handoff closed after " + std::to_string(line.size()) + " bytes");
            return true;
        }
        transcript_.Event("read " + Hex(std::string_view(chunk, count)));
        line.append(chunk, count);
        size_t end = line.find('\n');
        if (end != std::string::npos && end > orv::kHandOffLineLimit)
        {
            transcript_.Event("handoff too long");
            return true;
        }
        if (end != std::string::npos)
        {
            line.resize(end);
            transcript_.Event("line " + orv::EscapeField(line));
            request_ = orv::ServeRequest();
            const char* bad = orv::ParseServeLine(line, request_);
            ULONG pid = 0;
            GetNamedPipeClientProcessId(client->pipe.get(), &pid);
            if (bad)
                transcript_.Event(std::string("serve bad ") + bad);
            else if (request_.hostPid != pid)
                transcript_.Event("serve pid mismatch");
            else
                transcript_.Event("serve ok");
            return true;
        }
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
    overlapped.hEvent = current_->event.get();
    ResetEvent(current_->event.get());
    DWORD count = 0;
    HANDLE pipe = current_->pipe.get();
    bool written = Complete(pipe, overlapped,
                            WriteFile(pipe, bytes.data(), DWORD(bytes.size()), nullptr, &overlapped), count);
    transcript_.Event(written && count == bytes.size() ? "answered" : "answer broken");
}

void ResidentSide::Hangup()
{
    if (!current_)
        return;
    CancelIoEx(current_->pipe.get(), nullptr);
    DisconnectNamedPipe(current_->pipe.get());
    Arm(*current_);
    current_ = nullptr;
}

orv::UniqueFile ResidentSide::OpenPrivate()
{
    orv::UniqueFile pipe;
    if (const char* failure = orvtools::OpenPrivatePipe(request_, pipe))
    {
        transcript_.Event(std::string("private ") + failure);
        return {};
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
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
    {
        transcript_.Event("delegate failed " + std::to_string(GetLastError()));
        return;
    }
    orv::UniqueHandle thread(info.hThread);
    orv::UniqueHandle process(info.hProcess);
    transcript_.Event("delegated " + std::to_string(info.dwProcessId));
}

} // namespace standin
