// Transcript lines, each written with one WriteFile so a reader never waits for a flush.
#include "transcript.h"

namespace standin
{

Transcript::Transcript() = default;

Transcript::~Transcript() = default;

bool Transcript::Open(const std::wstring& path)
{
    orv::UniqueFile file(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    bool opened = bool(file);
    AcquireSRWLockExclusive(&lock_);
    file_ = std::move(file);
    ReleaseSRWLockExclusive(&lock_);
    return opened;
}

void Transcript::Line(std::string_view text)
{
    std::string line(text);
    line += '\n';
    AcquireSRWLockExclusive(&lock_);
    if (file_)
    {
        DWORD written = 0;
        WriteFile(file_.get(), line.data(), DWORD(line.size()), &written, nullptr);
    }
    ReleaseSRWLockExclusive(&lock_);
}

// Must not take the lock itself: Line does, and an SRW lock is not recursive.
void Transcript::Event(std::string_view text)
{
    Line("# " + std::string(text));
}

} // namespace standin
