// The launch tests' shared fixture and probes.
#include "support/launch_fixture.h"

#include "base/module_state.h"

namespace orvtest
{

void SetEnvironment(const wchar_t* name, const wchar_t* value)
{
    ASSERT_TRUE(SetEnvironmentVariableW(name, value));
}

void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    orv::UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr));
}

void LaunchTest::SetUp()
{
    SetEnvironment(L"ORVPICK_EXE", nullptr);
    SetEnvironment(L"ORVPICK_EXTRA", nullptr);
    wchar_t directory[MAX_PATH];
    savedDirectory_.assign(directory, GetCurrentDirectoryW(MAX_PATH, directory));
    // Nothing may appear beside the test programs: other tests count on no orv.exe there.
    ASSERT_TRUE(CreateDirectoryW(LibraryDir().c_str(), nullptr));
    std::wstring copy = LibraryDir() + L"\\" + kLibraryFileName;
    ASSERT_TRUE(CopyFileW(LibraryPath().c_str(), copy.c_str(), FALSE));
    library_.reset(LoadLibraryW(copy.c_str()));
    ASSERT_TRUE(library_);
    savedModule_ = orv::ModuleInstance;
    orv::ModuleInstance = library_.get();
    handles_ = FreeHandleSlots();
}

void LaunchTest::TearDown()
{
    orv::ModuleInstance = savedModule_;
    SetCurrentDirectoryW(savedDirectory_.c_str());
    SetEnvironmentVariableW(L"ORVPICK_EXE", nullptr);
    SetEnvironmentVariableW(L"ORVPICK_EXTRA", nullptr);
}

void LaunchTest::UseStandin(const std::vector<std::string>& script)
{
    standin_.reset();
    script_.emplace(script);
    standin_.emplace(*script_);
}

void LaunchTest::ExpectNoHandleLeft() const
{
    EXPECT_EQ(FreeHandleSlots(), handles_) << "a handle was left open";
}

std::vector<uintptr_t> FreeHandleSlots(size_t count)
{
    std::vector<orv::UniqueHandle> probes;
    std::vector<uintptr_t> values;
    for (size_t i = 0; i < count; ++i)
    {
        probes.emplace_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        values.push_back(reinterpret_cast<uintptr_t>(probes.back().get()));
    }
    return values;
}

orv::LaunchSeams Observe(Observed& seen)
{
    orv::LaunchSeams seams;
    seams.beforeConnect = [&seen](HANDLE, const std::wstring& pipeName, HANDLE process) {
        seen.pipeName = pipeName;
        DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), seen.process.put(),
                        SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0);
    };
    return seams;
}

long ExitCodeWithin(HANDLE process, DWORD timeoutMs)
{
    DWORD code = 0;
    if (WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0 || !GetExitCodeProcess(process, &code))
        return -1;
    return long(code);
}

std::vector<std::string> ReadLines(orv::PipeChannel& channel, DWORD timeoutMs)
{
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    std::vector<std::string> lines;
    while (lines.empty() && !channel.broken())
    {
        ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            break;
        channel.StartRead();
        if (WaitForSingleObject(channel.readEvent(), DWORD(deadline - now)) != WAIT_OBJECT_0)
            break;
        channel.FinishRead();
        lines = channel.TakeLines();
    }
    return lines;
}

} // namespace orvtest
