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
        process_.reset(Start(L"\"" + ProgramDir() + L"\\log_writer.exe\" hold " +
                             std::wstring(name.begin(), name.end())));
        HANDLE either[] = {ready.get(), process_.get()};
        held_ = ready && process_ && WaitForMultipleObjects(2, either, FALSE, 20000) == WAIT_OBJECT_0;
    }
    ~LogGateHolder() { Release(); }
    LogGateHolder(const LogGateHolder&) = delete;
    LogGateHolder& operator=(const LogGateHolder&) = delete;

    bool held() const { return held_; }

    // Ends the holder; the gate is then abandoned, which the next writer takes as free.
    void Release()
    {
        if (!process_)
            return;
        TerminateProcess(process_.get(), 1);
        WaitForSingleObject(process_.get(), 10000);
        process_.reset();
        held_ = false;
    }

  private:
    orv::UniqueHandle process_;
    bool held_ = false;
};

} // namespace orvtest
