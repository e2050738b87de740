// What the benchmark programs share: clocks, medians, a private HKCU, the shared block, the files the
// results name, a host sink, a guard against the system's dialog, failure reports, and the table row
// format.
#pragma once

#include "bench_shared.h"

#include "dialog_events.h"

#include "base/raii.h"

#include <shobjidl.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvbench
{

LONGLONG Now();
double Milliseconds(LONGLONG ticks);
double Median(std::vector<double> values);

// This process's HKEY_CURRENT_USER is an empty private key while the object lives.
class PrivateHkcu
{
  public:
    PrivateHkcu();
    ~PrivateHkcu();
    PrivateHkcu(const PrivateHkcu&) = delete;
    PrivateHkcu& operator=(const PrivateHkcu&) = delete;

  private:
    std::wstring path_;
    orv::UniqueKey key_;
};

class Shared
{
  public:
    Shared();
    ~Shared();
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    const std::wstring& name() const { return name_; }
    SharedBlock* operator->() const { return block_; }
    // Clears the reports and sets what the next peer does.
    void Prepare(PeerMode mode, std::string_view message = {}, LONG count = 0);
    std::string Captured() const;
    // Waits for the last peer to end; it ends by itself after "close".
    void AwaitPeer() const;

  private:
    std::wstring name_;
    orv::UniqueHandle mapping_;
    SharedBlock* block_ = nullptr;
};

// Empty files that results name, in a fresh folder removed at the end.
class ResultFiles
{
  public:
    explicit ResultFiles(size_t count);
    // The files another process made in `folder`; they are left there.
    ResultFiles(size_t count, const std::wstring& folder);
    ~ResultFiles();
    ResultFiles(const ResultFiles&) = delete;
    ResultFiles& operator=(const ResultFiles&) = delete;

    const std::wstring& folder() const { return folder_; }
    std::vector<std::wstring> First(size_t count) const;

  private:
    std::wstring folder_;
    std::vector<std::wstring> paths_;
    bool owned_ = true;
};

// Deletes the recent documents' links to the files above. Wine keeps the links when the list is
// cleared and names a new link to the same file anew ("name (2).lnk"), so they would pile up in the
// prefix from run to run.
void RemoveRecentLinks();

std::wstring ProgramFolder();
// Runs this program again with the arguments and this process's token, and waits for it (two minutes
// at most); its output is appended to `output`. Its exit status; 1 when it did not start or did not end.
DWORD RunSelf(const std::wstring& arguments, std::string& output);
// The exit status of such a child whose Show fell back to the system's dialog.
inline constexpr DWORD kChildFellBack = 4;
std::string Utf8(std::wstring_view text);

// Records the time of the first OnFolderChange and may close the dialog there; accepts overwrites.
// Made with new; the last Release deletes it.
class HostSink final : public orvtools::DialogEvents
{
  public:
    explicit HostSink(bool closeOnFolderChange)
        : DialogEvents(Lifetime::Counted), closeOnFolderChange_(closeOnFolderChange)
    {
    }

    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* dialog) override;
    HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*,
                                          FDE_OVERWRITE_RESPONSE* response) override;

    LONGLONG firstFolderChange = 0;

  private:
    bool closeOnFolderChange_;
};

// While it lives, no dialog box can open on this thread. Show falls back to the system's dialog only
// when the conversation with the peer failed, and nobody would close that dialog: refused at its
// creation, it makes Show return at once, and the trial is void instead of waiting for ever.
class NoSystemDialog
{
  public:
    NoSystemDialog();
    ~NoSystemDialog();
    NoSystemDialog(const NoSystemDialog&) = delete;
    NoSystemDialog& operator=(const NoSystemDialog&) = delete;

    // Whether a dialog box was refused while this guard lived.
    bool refused() const;

  private:
    HHOOK hook_ = nullptr;
};

// Says on stderr why a figure is missing; any such report makes the program's exit status 1.
void ReportFailure(const std::string& text);
int ExitStatus();

// One row of the table: tab-separated row, case, ours, baseline, ratio, target, met.
void PrintRow(const char* row, const std::string& what, const std::string& ours, const std::string& baseline,
              double ratio, const char* target, bool met);
// A row whose measurement failed: no figures, and "FAILED" where "met" goes.
void PrintFailedRow(const char* row, const std::string& what, const char* target);
std::string Format(const char* format, double value);

} // namespace orvbench
