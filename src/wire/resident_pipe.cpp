#include "wire/resident_pipe.h"

#include "wire/codec.h"

namespace orv
{

namespace
{

// Unsigned decimal that fits 32 bits, nothing else: a pid that names no process must not pass.
[[nodiscard]] bool ReadPid(std::string_view text, DWORD& pid)
{
    if (text.empty() || text.size() > 10)
        return false;
    unsigned long long value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + unsigned(c - '0');
    }
    if (value == 0 || value > 0xFFFFFFFFull)
        return false;
    pid = DWORD(value);
    return true;
}

// The names are ASCII; the conversions are here so that the resident's programs need no more of src.
std::string Narrow(std::wstring_view text)
{
    if (text.empty())
        return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring Widen(std::string_view bytes)
{
    // An empty result is refused by the caller, whose name must be longer than the prefix. The
    // limit also keeps the length within int.
    if (bytes.empty() || bytes.size() > kHandOffLineLimit)
        return {};
    int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring out(size_t(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), out.data(), size);
    return out;
}

} // namespace

std::wstring ResidentPipeName(std::wstring_view userSid, DWORD session)
{
    return L"\\\\.\\pipe\\orvpicker-resident-" + std::wstring(userSid) + L"-" + std::to_wstring(session);
}

std::wstring ResidentMutexName(std::wstring_view userSid)
{
    return L"Local\\orvpicker-resident-" + std::wstring(userSid);
}

std::wstring OwnResidentPipeName()
{
    TokenFacts facts;
    if (ReadProcessTokenFacts(GetCurrentProcess(), facts))
        return {};
    return ResidentPipeName(facts.userSid, facts.session);
}

std::string ServeLine(std::wstring_view privatePipeName, DWORD hostPid)
{
    return EncodeMessage({"serve", kHandOffVersion, Narrow(privatePipeName), DecimalText(hostPid)});
}

DWORD PrivatePipeHostPid(std::wstring_view name)
{
    std::wstring_view prefix = kPrivatePipePrefix;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    name.remove_prefix(prefix.size());
    size_t end = name.find(L'-');
    if (end == std::wstring_view::npos)
        return 0;
    std::string digits;
    for (wchar_t c : name.substr(0, end))
        digits.push_back(c < 0x80 ? char(c) : '?');
    DWORD pid = 0;
    return ReadPid(digits, pid) ? pid : 0;
}

const char* ParseServeLine(std::string_view line, ServeRequest& request)
{
    PickerMessage message = DecodeMessage(line);
    if (message[0] != "serve")
        return "verb";
    if (message.size() < 2 || message[1] != kHandOffVersion)
        return "version";
    if (message.size() != 4)
        return "fields";
    std::wstring name = Widen(message[2]);
    std::wstring_view prefix = kPrivatePipePrefix;
    // The name must stay a pipe of this machine: a resident opens it.
    if (name.size() <= prefix.size() || name.size() > 256 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.find_first_of(L"\\/", prefix.size()) != std::wstring::npos)
        return "name";
    if (!ReadPid(message[3], request.hostPid))
        return "pid";
    if (PrivatePipeHostPid(name) != request.hostPid)
        return "name";
    request.privatePipeName = std::move(name);
    return nullptr;
}

const char* ReadPipeServerFacts(HANDLE pipe, PipeServerFacts& facts)
{
    facts = PipeServerFacts();
    ULONG pid = 0;
    if (!GetNamedPipeServerProcessId(pipe, &pid) || pid == 0)
        return "server process id";
    facts.pid = pid;
    // The open handle also keeps the pid from passing to another process while the facts are held.
    facts.process.reset(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
    if (!facts.process)
        return "process";
    facts.image = ProcessImagePath(facts.process.get());
    if (facts.image.empty())
        return "image path";
    return ReadProcessTokenFacts(facts.process.get(), facts.token);
}

} // namespace orv
