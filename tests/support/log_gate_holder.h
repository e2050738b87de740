// Another process holding the log's gate, as a writer stuck in its write would, for the life of the
// object. Needs the log_writer helper beside the test program.
#pragma once

#include "server/raii.h"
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
        orv::UniqueHandle ready(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
        release_.reset(CreateEventA(nullptr, TRUE, FALSE, (name + "-release").c_str()));
        process_.reset(Start(L"\"" + ProgramDir() + L"\\log_writer.exe\" hold " +
                             std::wstring(name.begin(), name.end())));
        HANDLE either[] = {ready.get(), process_.get()};
        held_ =
            ready && release_ && process_ && WaitForMultipleObjects(2, either, FALSE, 20000) == WAIT_OBJECT_0;
    }
    ~LogGateHolder() { Release(); }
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
    orv::UniqueHandle release_;
    orv::UniqueHandle process_;
    bool held_ = false;
};

} // namespace orvtest
