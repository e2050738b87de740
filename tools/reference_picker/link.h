// The file manager's end of the picker pipe, with one read kept outstanding, also while a write
// waits, so that neither side can block the other.
#pragma once

#include "pipe_client.h"

#include "wire/codec.h"

#include <windows.h>

namespace reference
{

class Link : public orvtools::PipeClient
{
  public:
    ~Link() override;

    // Takes a pipe already open as its client: a resident's session, handed over by its listener.
    void Adopt(orv::UniqueFile pipe);

    // False when the pipe is broken. Window messages are dispatched while the write waits.
    bool Send(const orv::PickerMessage& message);

    // Keeps a read outstanding; the read event signals it. False when the pipe is broken.
    bool Arm() { return StartRead(); }
    // Takes in a completed read.
    void Collect();
    void Close();

  private:
    void ReadSignalled() override { Collect(); }
};

} // namespace reference
