// Another process holding the log's gate, as a writer stuck in its write would, for the life of the
// object. The gate is one of the test's own, so tests running beside it are not slowed. Needs the
// log_writer helper beside the test program.
#pragma once

#include "base/log.h"
#include "base/raii.h"
#include "support/test_files.h"

#include <string>

namespace orvtest
{

class LogGateHolder
{
  public:
    LogGateHolder()
    {
        static LONG counter = 0;
        std::string name = "orvtest-log-gate-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(InterlockedIncrement(&counter));
        std::string gate = "Local\\" + name + "-gate";
        gateName_.assign(gate.begin(), gate.end());
        orv::UseLogGateForTesting(gateName_.c_str());
        orv::UniqueHandle ready(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
        release_.reset(CreateEventA(nullptr, TRUE, FALSE, (name + "-release").c_str()));
        std::string arguments = " hold " + name + " " + gate;
        process_.reset(Start(L"\"" + ProgramDir() + L"\\log_writer.exe\"" +
                             std::wstring(arguments.begin(), arguments.end())));
        HANDLE either[] = {ready.get(), process_.get()};
        held_ =
            ready && release_ && process_ && WaitForMultipleObjects(2, either, FALSE, 20000) == WAIT_OBJECT_0;
    }
    ~LogGateHolder()
    {
        Release();
        orv::UseLogGateForTesting(nullptr);
    }
    LogGateHolder(const LogGateHolder&) = delete;
    LogGateHolder& operator=(const LogGateHolder&) = delete;

    bool held() const { return held_; }

    // Lets the gate go and waits for the holder to end; one that does not is ended.
    void Release()
    {
        if (!process_)
            return;
        SetEvent(release_.get());
        if (WaitForSingleObject(process_.get(), 10000) != WAIT_OBJECT_0)
            TerminateProcess(process_.get(), 1);
        process_.reset();
        held_ = false;
    }

  private:
    std::wstring gateName_;
    orv::UniqueHandle release_;
    orv::UniqueHandle process_;
    bool held_ = false;
};

} // namespace orvtest
