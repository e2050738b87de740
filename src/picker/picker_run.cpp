// One picker run: launch, request, the modal loop on the host's thread, and the wind-up, which runs
// on every way out of the loop, exceptions from the host's sinks included.
#include "picker/picker_run.h"

#include "picker/launch.h"
#include "server/file_dialog.h"
#include "server/log.h"

namespace orv
{

namespace
{

const char kCloseMessage[] = "close\n";

// Steps that end every run, in their fixed order; decides the outcome.
class RunWindUp
{
  public:
    RunWindUp(FileDialog& dialog, PickerRun& run) : dialog_(dialog), run_(run) {}
    RunWindUp(const RunWindUp&) = delete;
    RunWindUp& operator=(const RunWindUp&) = delete;
    ~RunWindUp()
    {
        if (!finished_)
            Finish();
    }

    HRESULT Finish() noexcept
    {
        finished_ = true;
        PipeChannel& channel = run_.connection;
        WriteLog("loop over: done=%d ready=%d quit=%d broken=%d result=%08lx", run_.done, run_.ready, run_.quit,
                 channel.broken(), static_cast<unsigned long>(run_.result));
        // Enabled before "close", so the owner can take the foreground back from the closing picker.
        if (run_.ownerDisabled)
            EnableWindow(run_.owner, TRUE);
        if (run_.done)
            channel.Write(kCloseMessage);
        dialog_.pickerActive = false;
        dialog_.channel = nullptr;
        dialog_.controlRoom = std::string();
        dialog_.pickerWindow = nullptr;
        dialog_.pickerReady = false;
        dialog_.inFileOk = false;
        if (run_.quit)
            PostQuitMessage(int(run_.quitCode));

        HRESULT result = E_FAIL;
        if (!run_.done && !run_.ready)
        {
            TerminateProcess(run_.process.get(), 1);
            run_.process.reset();
            dialog_.fileName.swap(run_.before.fileName);
            dialog_.pickerFolder.swap(run_.before.pickerFolder);
            dialog_.pickerUsed = run_.before.pickerUsed;
        }
        else
        {
            run_.process.reset();
            run_.fallback = false;
            if (!run_.done)
            {
                if (run_.owner)
                    SetForegroundWindow(run_.owner);
                result = kCancelledResult;
            }
            else
            {
                result = run_.result;
                if (result == S_OK)
                    RememberQuietly();
                else
                {
                    dialog_.resultPaths.clear();
                    dialog_.resultLists.clear();
                }
            }
        }
        channel.CloseChannel();
        return result;
    }

  private:
    void RememberQuietly() noexcept
    {
        try
        {
            dialog_.RememberPickedFolder();
        }
        catch (...)
        {
            // Remembering is a convenience; the pick itself stands.
        }
    }

    FileDialog& dialog_;
    PickerRun& run_;
    bool finished_ = false;
};

// Takes every queued message; a WM_QUIT ends the pumping and the run.
void TakeQueuedMessages(PickerRun& run)
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        if (message.message == WM_QUIT)
        {
            run.quit = true;
            run.quitCode = message.wParam;
            run.done = true;
            run.result = kCancelledResult;
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// What host code just did to the dialog: control changes go out as one batch, and a Close ends the run.
void TakeHostChanges(FileDialog& dialog, PickerRun& run)
{
    if (dialog.controlsDirty)
        dialog.SyncControls();
    if (dialog.closing)
    {
        run.done = true;
        run.result = dialog.closeResult;
    }
}

// The host's queue, then what its window procedures did to the dialog.
void PumpHostMessages(FileDialog& dialog, PickerRun& run)
{
    TakeQueuedMessages(run);
    run.notificationsAtPump = dialog.sinkNotifications;
    run.lastPump = GetTickCount64();
    TakeHostChanges(dialog, run);
}

// The lines of one completed read, in order; lines after the one that ends the run are dropped.
// They are this turn's own copy: whatever runs while one is handled (sinks, the pumping of the
// host's queue between lines, live updates) never restarts the read or touches the receive buffer,
// and cannot move the bytes a message view points into.
void HandleReceivedLines(FileDialog& dialog, PickerRun& run)
{
    for (const std::string& line : run.connection.TakeLines())
    {
        MessageView message(line);
        std::string verb = message.Field(0);
        WriteLog("got %s (%u fields)", LoggableText(verb).c_str(), unsigned(message.FieldCount()));
        if (verb == "ready")
            run.ready = true;
        dialog.HandlePickerMessage(message, run.done, run.result);
        TakeHostChanges(dialog, run);
        if (run.done)
            return;
        if (dialog.sinkNotifications - run.notificationsAtPump >= PickerRun::kPumpEveryNotifications ||
            GetTickCount64() - run.lastPump >= PickerRun::kPumpEveryMs)
        {
            PumpHostMessages(dialog, run);
            if (run.done)
                return;
        }
    }
}

} // namespace

LoopWaitFn LoopWait = MsgWaitForMultipleObjectsEx;

HRESULT FileDialog::RunPicker(HWND owner, bool& fallback)
{
    PickerRun run;
    run.owner = owner;
    run.before = {fileName, pickerFolder, pickerUsed};
    fallback = true;
    if (FAILED(LaunchFileManager(run.connection, run.process)))
        return E_FAIL;
    run.connection.WatchProcess(run.process.get());
    RunWindUp windUp(*this, run);

    std::wstring name = fileName;
    pickerFolder = ResolveStartFolder(name);
    fileName = name;

    pickerActive = true;
    pickerUsed = true;
    closing = false;
    inFileOk = false;
    closeResult = S_OK;
    channel = &run.connection;
    pickerWindow = nullptr;
    pickerReady = false;

    if (!run.connection.broken())
        run.connection.Write(RequestBatch(owner));
    SyncControls();
    if (!run.connection.broken())
        run.connection.Write("go\n");

    if (owner && IsWindowEnabled(owner))
    {
        EnableWindow(owner, FALSE);
        run.ownerDisabled = true;
    }
    run.loopStart = GetTickCount64();
    run.lastPump = run.loopStart;
    run.notificationsAtPump = sinkNotifications;

    for (;;)
    {
        if (!run.connection.readPending())
            run.connection.StartRead();
        if (run.connection.broken())
            break;
        HANDLE handles[] = {run.connection.readEvent(), run.process.get()};
        DWORD waited = LoopWait(2, handles, run.ready ? INFINITE : PickerRun::kWaitBeforeReadyMs,
                                PickerRun::kWakeMask, MWMO_INPUTAVAILABLE);
        if (waited == WAIT_OBJECT_0)
        {
            run.connection.FinishRead();
            HandleReceivedLines(*this, run);
        }
        else if (waited == WAIT_OBJECT_0 + 1)
        {
            WriteLog("orv went away");
            break;
        }
        else if (waited == WAIT_OBJECT_0 + 2)
        {
            PumpHostMessages(*this, run);
        }
        else if (waited == WAIT_FAILED)
        {
            // Retrying at once would spin, after "ready" for ever: the run ends as if the pipe broke.
            WriteLog("loop wait failed (error %lu)", GetLastError());
            run.connection.MarkBroken();
            break;
        }
        if (!run.ready && GetTickCount64() - run.loopStart > PickerRun::kReadyLimitMs)
            break;
        if (run.done)
            break;
    }

    HRESULT result = windUp.Finish();
    fallback = run.fallback;
    return result;
}

} // namespace orv
