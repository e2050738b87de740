// The advised IFileDialogEvents sinks, in the order of their Advise calls, and the referenced copy
// that one notification walks.
#pragma once

#include "base/raii.h"

#include <shobjidl.h>

#include <utility>
#include <vector>

namespace orv
{

struct SinkEntry
{
    DWORD cookie = 0;
    ComPtr<IFileDialogEvents> sink;
};

using EventSinkTable = std::vector<SinkEntry>;

// Sinks may advise and unadvise while they are being notified. The copy keeps its own reference on
// every sink, taken before the first call, so the walk neither sees those changes nor outlives a sink;
// each reference is dropped as soon as that sink's turn is over.
class SinkSnapshot
{
  public:
    // Takes every reference or, when the copy cannot be allocated, none. An empty table costs nothing.
    explicit SinkSnapshot(const EventSinkTable& table)
    {
        if (table.empty())
            return;
        sinks_.reserve(table.size());
        for (const SinkEntry& entry : table)
            sinks_.push_back(entry.sink);
    }
    SinkSnapshot(const SinkSnapshot&) = delete;
    SinkSnapshot& operator=(const SinkSnapshot&) = delete;

    // Calls `turn(IFileDialogEvents*)` for each sink in table order and releases it right after. If a
    // turn throws, the sinks not yet reached are released with the snapshot.
    template <class Turn> void ForEach(Turn&& turn)
    {
        for (ComPtr<IFileDialogEvents>& sink : sinks_)
        {
            ComPtr<IFileDialogEvents> current = std::move(sink);
            if (current)
                turn(current.Get());
        }
    }

  private:
    std::vector<ComPtr<IFileDialogEvents>> sinks_;
};

} // namespace orv
