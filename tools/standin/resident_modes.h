// The stand-in as a resident file manager (--resident): it listens on the resident's pipe as the
// shared listener does, but each step of a hand-off is a script command, so that tests can play a
// resident that answers late, wrongly, or not at all, and see every byte a host sent it.
#pragma once

#include "transcript.h"

#include "base/raii.h"
#include "wire/resident_pipe.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace standin
{

class ResidentSide
{
  public:
    explicit ResidentSide(Transcript& transcript) : transcript_(transcript) {}
    ~ResidentSide();
    ResidentSide(const ResidentSide&) = delete;
    ResidentSide& operator=(const ResidentSide&) = delete;

    // The first call claims the mutex and makes the instances (false, after "# resident <why>", when
    // that fails). Each call drops the hand-off before it, waits for the next client, and reads its
    // line, recording every byte; it returns when the line is whole, the client went away, or more
    // than a line's limit came before the LF.
    bool Listen();
    // Writes to the current hand-off; a failure is recorded, never fatal (the host may have gone).
    void Answer(std::string_view bytes);
    // Drops the current hand-off's client.
    void Hangup();
    // Opens the private pipe that the last line named and checks its server; empty after
    // "# private <why>".
    orv::UniqueFile OpenPrivate();
    // Starts another stand-in on the private pipe that the last line named, with `script`.
    void Delegate(const std::string& script);

  private:
    struct Instance
    {
        orv::UniqueFile pipe;
        orv::UniqueHandle event;
        OVERLAPPED overlapped = {};
        bool pending = false;
    };

    bool Start();
    void Arm(Instance& instance);

    Transcript& transcript_;
    orv::UniqueHandle mutex_;
    std::vector<Instance> instances_;
    Instance* current_ = nullptr;
    orv::ServeRequest request_;
};

} // namespace standin
