// Transcript lines, each written with one WriteFile so a reader never waits for a flush.
#include "transcript.h"

namespace standin
{

Transcript::Transcript() = default;

Transcript::~Transcript()
{
    if (file_ != INVALID_HANDLE_VALUE)
        CloseHandle(file_);
}

// The file is opened outside the lock, which then covers only the swap of handles. A failed open
// still replaces the old file, so later lines are dropped.
bool Transcript::Open(const std::wstring& path)
{
    HANDLE file =
        CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    AcquireSRWLockExclusive(&lock_);
    if (file_ != INVALID_HANDLE_VALUE)
        CloseHandle(file_);
    file_ = file;
    ReleaseSRWLockExclusive(&lock_);
    return file != INVALID_HANDLE_VALUE;
}

// The LF is joined on first so that one write carries both, and the lock keeps Open from closing
// the handle meanwhile.
void Transcript::Line(std::string_view text)
{
    std::string line(text);
    line += '\n';
    AcquireSRWLockExclusive(&lock_);
    if (file_ != INVALID_HANDLE_VALUE)
    {
        DWORD written = 0;
        WriteFile(file_, line.data(), DWORD(line.size()), &written, nullptr);
    }
    ReleaseSRWLockExclusive(&lock_);
}

// Must not take the lock itself: Line does, and an SRW lock is not recursive.
void Transcript::Event(std::string_view text)
{
    Line("# " + std::string(text));
}

} // namespace standin
