/*
 * Gives a benchmark process its clock, its private registry and shared memory, the files that
 * results name, a way to run itself again, and its output lines. Setup is undone by destructors,
 * so the lifetime of an object marks the span in which the registry override, the mapped block,
 * the files or the window hook is in force. Table rows go to stdout and reports to stderr. Refused
 * dialogs and reported failures are counted in two variables shared by the whole process, the
 * first restarted by each new guard and the second kept until the exit status is taken.
 */
#include "bench_support.h"

#include "base/raii.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>

namespace orvbench
{

LONGLONG Now()
{
    LARGE_INTEGER ticks;
    QueryPerformanceCounter(&ticks);
    return ticks.QuadPart;
}

// Takes a difference of two Now values. At a frequency of 10,000,000 per second, 25,000 ticks give
// 2.5 ms. The frequency is fixed while the system runs, so one query is enough.
double Milliseconds(LONGLONG ticks)
{
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return double(f.QuadPart);
    }();
    return double(ticks) * 1000.0 / frequency;
}

double Median(std::vector<double> values)
{
    // With no values, middle - 1 below would wrap around and index far outside the vector.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    // Sorted 1, 2, 4, 9 has middle 2 and gives (2 + 4) / 2 = 3; sorted 1, 2, 9 has middle 1 and
    // gives 2.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

PrivateHkcu::PrivateHkcu()
{
    path_ = L"Software\\orvpicker-bench\\" + std::to_wstring(GetCurrentProcessId());
    // Process ids are reused, so a run that ended without its destructor may have left a key of
    // this name with values in it.
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key_.put(),
                        nullptr) == ERROR_SUCCESS)
        RegOverridePredefKey(HKEY_CURRENT_USER, key_.get());
}

PrivateHkcu::~PrivateHkcu()
{
    // The override has to go first: path_ is relative to the real HKEY_CURRENT_USER and would
    // otherwise be looked up inside the private key itself.
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    key_.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
}

Shared::Shared()
{
    // Tells apart several blocks of one process: the second in process 812 is named
    // Local\orvbench-812-2.
    static LONG counter = 0;
    name_ = L"Local\\orvbench-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(InterlockedIncrement(&counter));
    mapping_.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, DWORD(kSharedBytes),
                                      name_.c_str()));
    if (mapping_)
        block_ = static_cast<SharedBlock*>(MapViewOfFile(mapping_.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
    // Ending the process here means that block_ is never null in a constructed object, so the
    // other methods use it unchecked.
    if (!block_)
    {
        std::fprintf(stderr, "bench: no shared block\n");
        ExitProcess(1);
    }
}

Shared::~Shared()
{
    UnmapViewOfFile(block_);
}

// Call this only when no peer is using the block, since nothing here locks it. AwaitPeer has to
// come before it, because the process id it waits on is cleared here. The resident counters keep
// their values, and old bytes in captured stay behind a length of zero.
void Shared::Prepare(PeerMode mode, std::string_view message, LONG count)
{
    block_->mode = mode;
    block_->count = count;
    block_->peerProcessId = 0;
    block_->roundTrips = 0;
    block_->goTicks = 0;
    block_->answerSentTicks = 0;
    block_->capturedBytes = 0;
    // A longer message is cut to what fits behind the block's other fields. No terminator is
    // written; messageBytes alone gives the length.
    size_t bytes = std::min(message.size(), kMaxMessageBytes);
    message.copy(block_->message, bytes);
    block_->messageBytes = LONG(bytes);
}

std::string Shared::Captured() const
{
    return std::string(block_->captured, size_t(block_->capturedBytes));
}

void Shared::AwaitPeer() const
{
    // Zero means that no peer has reported its id since the last Prepare, so there is nothing to
    // wait for.
    if (!block_->peerProcessId)
        return;
    orv::UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, block_->peerProcessId));
    if (process)
        WaitForSingleObject(process.get(), 30000);
}

namespace
{

// A hundred to a folder: Wine's shell parses a path by listing each folder on it, so a folder of ten
// thousand would make every shell call, ours and the baseline's alike, cost tens of milliseconds.
constexpr size_t kFilesPerFolder = 100;

std::wstring SubFolder(size_t i)
{
    wchar_t name[16];
    std::swprintf(name, 16, L"\\d%03u", unsigned(i / kFilesPerFolder));
    return name;
}

// File 250 becomes \d002\picked-file-00250.txt. Both constructors and the destructor of
// ResultFiles rely on the same index giving the same path.
std::wstring FileName(size_t i)
{
    wchar_t name[32];
    std::swprintf(name, 32, L"\\picked-file-%05u.txt", unsigned(i));
    return SubFolder(i) + name;
}

} // namespace

void RemoveRecentLinks()
{
    orv::UniqueTaskMem<wchar_t> recent;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_Recent, 0, nullptr, recent.put())))
        return;
    std::wstring folder = recent.get();
    WIN32_FIND_DATAW found;
    orv::UniqueFind search(FindFirstFileW((folder + L"\\picked-file-*.lnk").c_str(), &found));
    if (!search)
        return;
    do
    {
        DeleteFileW((folder + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(search.get(), &found));
}

ResultFiles::ResultFiles(size_t count)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"orvbench-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder_.c_str(), nullptr);
    for (size_t i = 0; i < count; ++i)
    {
        // The first index of each hundred makes the folder before its files: for 250 files, that
        // is at 0, 100 and 200.
        if (i % kFilesPerFolder == 0)
            CreateDirectoryW((folder_ + SubFolder(i)).c_str(), nullptr);
        std::wstring path = folder_ + FileName(i);
        // The temporary closes the handle at the end of the statement, which leaves an empty file
        // that nobody holds open.
        orv::UniqueFile(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        paths_.push_back(path);
    }
}

// Only computes the paths and touches nothing on disk. With owned_ false, the destructor leaves
// the files to the process that made them.
ResultFiles::ResultFiles(size_t count, const std::wstring& folder) : folder_(folder), owned_(false)
{
    for (size_t i = 0; i < count; ++i)
        paths_.push_back(folder_ + FileName(i));
}

ResultFiles::~ResultFiles()
{
    if (!owned_)
        return;
    for (size_t i = 0; i < paths_.size(); ++i)
    {
        DeleteFileW(paths_[i].c_str());
        // RemoveDirectoryW takes only an empty folder, so each goes after its last file: for 250
        // files, after 99, 199 and 249.
        if (i % kFilesPerFolder == kFilesPerFolder - 1 || i + 1 == paths_.size())
            RemoveDirectoryW((folder_ + SubFolder(i)).c_str());
    }
    RemoveDirectoryW(folder_.c_str());
}

std::vector<std::wstring> ResultFiles::First(size_t count) const
{
    return std::vector<std::wstring>(paths_.begin(), paths_.begin() + std::min(count, paths_.size()));
}

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

DWORD RunSelf(const std::wstring& arguments, std::string& output)
{
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\" " + arguments;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    orv::UniqueHandle readEnd;
    orv::UniqueHandle writeEnd;
    if (!CreatePipe(readEnd.put(), writeEnd.put(), &inherit, 0))
        return 1;
    // The pipe's attributes made both ends inheritable; the child is to get only the write end.
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = nullptr;
    PROCESS_INFORMATION info = {};
    // With this process's own token: under Wine a new process is otherwise elevated, and an elevated
    // host never hands a Show to a resident.
    orv::UniqueHandle own;
    orv::UniqueHandle token;
    // CreateProcessAsUserW needs a primary token, hence the duplicate. The command line is passed
    // through data() because the call may write to that buffer.
    BOOL started = OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, own.put()) &&
                   DuplicateTokenEx(own.get(), MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary,
                                    token.put()) &&
                   CreateProcessAsUserW(token.get(), program, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &info);
    // This process's copy of the write end must be closed before reading, or the pipe would never
    // end and ReadFile would block after the child is gone.
    writeEnd.reset();
    DWORD status = 1;
    if (started)
    {
        orv::UniqueHandle thread(info.hThread);
        orv::UniqueHandle process(info.hProcess);
        char chunk[256];
        DWORD count = 0;
        // The output is drained before the wait for the process: a child that fills the pipe's
        // buffer blocks until someone reads, and would never exit.
        while (ReadFile(readEnd.get(), chunk, sizeof chunk, &count, nullptr) && count > 0)
            output.append(chunk, count);
        if (WaitForSingleObject(process.get(), 120000) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(process.get(), &status))
            status = 1;
    }
    return status;
}

std::string Utf8(std::wstring_view text)
{
    // The first call only measures. The length is given explicitly, so no terminator is counted,
    // and empty text yields an empty string.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), bytes, nullptr, nullptr);
    return out;
}

HRESULT STDMETHODCALLTYPE HostSink::OnFolderChange(IFileDialog* dialog)
{
    if (!firstFolderChange)
    {
        // The time is taken before Close, so closing the dialog is not part of the figure. Zero
        // stands for "not yet", which makes later folder changes leave it alone.
        firstFolderChange = Now();
        if (closeOnFolderChange_)
            dialog->Close(E_ABORT);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE HostSink::OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE* response)
{
    // Accepting here keeps the dialog from asking about the overwrite itself, a question that no
    // user is there to answer.
    if (response)
        *response = FDEOR_ACCEPT;
    return S_OK;
}

namespace
{

LONG refusedDialogs = 0;
LONG failures = 0;

// Dialog boxes are the one window class the system's dialog opens as its top-level window (and
// message boxes, which nobody would close either); the library itself makes no window in the host.
LRESULT CALLBACK RefuseDialogBoxes(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND)
    {
        const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        wchar_t name[16] = {};
        if (!(create->style & WS_CHILD) && GetClassNameW(reinterpret_cast<HWND>(wParam), name, 16) &&
            std::wcscmp(name, L"#32770") == 0)
        {
            InterlockedIncrement(&refusedDialogs);
            // A nonzero result for HCBT_CREATEWND makes the window's creation fail.
            return 1;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

NoSystemDialog::NoSystemDialog()
{
    // The count is shared by all guards, so refused() must be asked before another guard is made.
    InterlockedExchange(&refusedDialogs, 0);
    hook_ = SetWindowsHookExW(WH_CBT, RefuseDialogBoxes, nullptr, GetCurrentThreadId());
    if (!hook_)
    {
        std::fprintf(stderr, "bench: no hook to keep the system's dialog shut (error %lu)\n", GetLastError());
        ExitProcess(1);
    }
}

NoSystemDialog::~NoSystemDialog()
{
    UnhookWindowsHookEx(hook_);
}

bool NoSystemDialog::refused() const
{
    // Exchanging 0 for 0 changes nothing and serves as an atomic read.
    return InterlockedCompareExchange(&refusedDialogs, 0, 0) != 0;
}

void ReportFailure(const std::string& text)
{
    InterlockedIncrement(&failures);
    std::fprintf(stderr, "bench: %s\n", text.c_str());
    std::fflush(stderr);
}

int ExitStatus()
{
    return failures ? 1 : 0;
}

void PrintRow(const char* row, const std::string& what, const std::string& ours, const std::string& baseline,
              double ratio, const char* target, bool met)
{
    std::printf("%s\t%s\t%s\t%s\t%.3f\t%s\t%s\n", row, what.c_str(), ours.c_str(), baseline.c_str(), ratio,
                target, met ? "yes" : "NO");
    std::fflush(stdout);
}

void PrintFailedRow(const char* row, const std::string& what, const char* target)
{
    // Keeps the seven columns of PrintRow, with dashes for ours, baseline and ratio, so a reader
    // of the table can split both kinds of row alike.
    std::printf("%s\t%s\t-\t-\t-\t%s\tFAILED\n", row, what.c_str(), target);
    std::fflush(stdout);
}

std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace orvbench
