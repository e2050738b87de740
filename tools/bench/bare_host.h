// The baseline host: only what any program must do to talk to the same peer over a pipe. It creates
// the pipe, starts the peer with the library's command-line form, waits for its connection, and then
// reads and writes plain bytes, nothing else.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace orvbench
{

class BareHost
{
  public:
    BareHost();
    ~BareHost();
    BareHost(const BareHost&) = delete;
    BareHost& operator=(const BareHost&) = delete;

    // Pipe, process and connection; false when any of them fails.
    bool Start(const std::wstring& exePath, const std::wstring& extra);
    bool Write(std::string_view bytes);
    // The next line without its LF; false when the pipe ends first.
    bool ReadLine(std::string& line);
    // Closes the pipe and waits for the peer, which ends by itself.
    void Finish();

  private:
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    HANDLE process_ = nullptr;
    HANDLE readEvent_;
    HANDLE writeEvent_;
    std::string pending_;
    size_t start_ = 0;
    size_t searched_ = 0;
};

} // namespace orvbench
