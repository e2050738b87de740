// The host's advised IFileDialogEvents sinks with their cookies, and the notifications that call
// them. Every notification walks its own referenced snapshot of the table, since sinks may advise,
// unadvise and release the dialog while they are called.
#pragma once

#include "dialog/event_sink_table.h"
#include "dialog/system_dialog_port.h"

#include <shobjidl.h>

namespace orv
{

class EventSinks
{
  public:
    explicit EventSinks(SystemDialogPort& system) noexcept : system_(system) {}
    EventSinks(const EventSinks&) = delete;
    EventSinks& operator=(const EventSinks&) = delete;

    [[nodiscard]] HRESULT Advise(IFileDialogEvents* pfde, DWORD* pdwCookie) noexcept;
    [[nodiscard]] HRESULT Unadvise(DWORD dwCookie) noexcept;

    const EventSinkTable& sinks() const noexcept { return sinks_; }
    DWORD nextCookie() const noexcept { return nextCookie_; }
    // Notifications that reached at least one sink: host code that may have queued window messages.
    ULONG sinkNotifications() const noexcept { return sinkNotifications_; }

    // The snapshot for one notification, counted in sinkNotifications when it holds any sink.
    SinkSnapshot HostSinks();

    // `self` is the dialog as the sinks know it. `accepted` starts true, `response` FDEOR_DEFAULT.
    void NotifyFileOk(IFileDialog* self, bool& accepted);
    void NotifyFolderChanging(IFileDialog* self, IShellItem* newFolder);
    void NotifyFolderChange(IFileDialog* self);
    void NotifySelectionChange(IFileDialog* self);
    void NotifyTypeChange(IFileDialog* self);
    void NotifyOverwrite(IFileDialog* self, IShellItem* item, FDE_OVERWRITE_RESPONSE& response);
    void NotifyItemSelected(IFileDialogCustomize* self, DWORD controlId, DWORD itemId);
    void NotifyButtonClicked(IFileDialogCustomize* self, DWORD controlId);
    void NotifyCheckButtonToggled(IFileDialogCustomize* self, DWORD controlId, BOOL checked);
    void NotifyControlActivating(IFileDialogCustomize* self, DWORD controlId);

    // Drops every sink in table order, for the dialog's destruction.
    void ReleaseInterfaces() noexcept;

  private:
    SystemDialogPort& system_;
    EventSinkTable sinks_;
    DWORD nextCookie_ = 1;
    ULONG sinkNotifications_ = 0;
};

} // namespace orv
