// One picker run: launch, request, the modal loop on the host's thread, and the wind-up, which runs
// on every way out of the loop, exceptions from the host's sinks included.
#include "picker/picker_run.h"

#include "base/log.h"
#include "folders/remembered_folder.h"
#include "folders/start_folder.h"
#include "peer/launch.h"
#include "peer/resident_handoff.h"
#include "picker/incoming.h"
#include "picker/request.h"

namespace orv
{

namespace
{

const char kCloseMessage[] = "close\n";

// Steps that end every run, in their fixed order; decides the outcome.
class RunWindUp
{
  public:
    RunWindUp(DialogParts& parts, PickerRun& run) : parts_(parts), run_(run) {}
    RunWindUp(const RunWindUp&) = delete;
    RunWindUp& operator=(const RunWindUp&) = delete;
    ~RunWindUp()
    {
        // Only a way out by an exception gets here, and Show's result is then the exception's.
        if (!finished_)
            (void)Finish();
    }

    [[nodiscard]] HRESULT Finish() noexcept
    {
        finished_ = true;
        PipeChannel& channel = run_.connection;
        WriteLog("loop over: done=%d ready=%d quit=%d broken=%d result=%08lx", run_.done, run_.ready,
                 run_.quit, channel.broken(), static_cast<unsigned long>(run_.result));
        // Enabled before "close", so the owner can take the foreground back from the closing picker.
        if (run_.ownerDisabled)
            EnableOwner(run_.owner, TRUE);
        // The run is over whether or not the picker hears it.
        if (run_.done)
            (void)channel.Write(kCloseMessage);
        parts_.runSlot.Detach();
        parts_.controls.EndRun();
        if (run_.quit)
            PostQuitMessage(int(run_.quitCode));

        HRESULT result = E_FAIL;
        if (!run_.done && !run_.ready)
        {
            // Only a process this run started is ended; a resident is left running and the start
            // path serves the Show.
            if (run_.resident)
            {
                RememberResidentFailure();
                run_.end = RunEnd::StartInstead;
            }
            else
                TerminateProcess(run_.process.get(), 1);
            run_.process.reset();
            parts_.settings.GiveBackRun(run_.before.fileName, run_.before.pickerUsed);
            parts_.results.GiveBackRun(run_.before.pickerFolder);
        }
        else
        {
            run_.process.reset();
            run_.end = RunEnd::Served;
            if (run_.hung)
                RememberResidentFailure();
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
                    parts_.results.ClearResults();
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
            RememberPickedFolder(parts_.settings, parts_.results.resultPaths());
        }
        catch (...)
        {
            // Remembering is a convenience; the pick itself stands.
        }
    }

    DialogParts& parts_;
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
void TakeHostChanges(DialogParts& parts, PickerRun& run)
{
    if (parts.controls.controlsDirty())
        parts.controls.SyncControls();
    if (run.live.closing())
    {
        run.done = true;
        run.result = run.live.closeResult();
    }
}

// The host's queue, then what its window procedures did to the dialog.
void PumpHostMessages(DialogParts& parts, PickerRun& run)
{
    TakeQueuedMessages(run);
    run.notificationsAtPump = parts.sinks.sinkNotifications();
    run.lastPump = GetTickCount64();
    TakeHostChanges(parts, run);
}

// What a long check of one message calls between its steps: the host's queue when the time for it
// has come, as between messages. False once the run is over.
struct PumpContext
{
    DialogParts& parts;
    PickerRun& run;
};

[[nodiscard]] bool PumpDuringMessage(void* context)
{
    auto& [parts, run] = *static_cast<PumpContext*>(context);
    if (run.done)
        return false;
    if (GetTickCount64() - run.lastPump >= PickerRun::kPumpEveryMs)
        PumpHostMessages(parts, run);
    return !run.done;
}

// The lines of one completed read, in order; lines after the one that ends the run are dropped.
// They are this turn's own copy: whatever runs while one is handled (sinks, the pumping of the
// host's queue between lines, live updates) never restarts the read or touches the receive buffer,
// and cannot move the bytes a message view points into.
void HandleReceivedLines(DialogParts& parts, PickerRun& run)
{
    for (const std::string& line : run.connection.TakeLines())
    {
        MessageView message(line);
        std::string verb = message.Field(0);
        WriteLog("got %s (%u fields)", LoggableText(verb).c_str(), unsigned(message.FieldCount()));
        if (MessageOutcome outcome = HandlePickerMessage(parts, message); outcome.endsRun)
        {
            run.done = true;
            run.result = outcome.result;
        }
        // Not every "ready" is taken: a resident's naming another program's window is refused.
        run.ready = run.live.pickerReady();
        TakeHostChanges(parts, run);
        if (run.done)
            return;
        if (parts.sinks.sinkNotifications() - run.notificationsAtPump >= PickerRun::kPumpEveryNotifications ||
            GetTickCount64() - run.lastPump >= PickerRun::kPumpEveryMs)
        {
            PumpHostMessages(parts, run);
            if (run.done)
                return;
        }
    }
}

// A resident's window that stops answering must not hold the host's owner disabled for ever.
// True once it has been hung for the limit in a row.
bool PickerWindowHung(PickerRun& run)
{
    ULONGLONG now = GetTickCount64();
    if (now - run.lastHungPoll < PickerRun::kHungPollMs)
        return false;
    run.lastHungPoll = now;
    HWND window = run.live.pickerWindow();
    if (!window || !HungWindow(window))
    {
        run.hungSince = 0;
        return false;
    }
    if (run.hungSince == 0)
        run.hungSince = now;
    return now - run.hungSince >= HungLimitMs;
}

// One run, served by a resident when `askResident` and one takes it, otherwise by a started process.
[[nodiscard]] RunOutcome RunOnce(DialogParts& parts, HWND owner, bool askResident)
{
    PickerRun run;
    run.owner = owner;
    run.before = {parts.settings.fileName(), parts.results.pickerFolder(), parts.settings.pickerUsed()};
    ResidentServer server;
    if (askResident && HandOffToResident(run.connection, server))
    {
        run.resident = true;
        run.residentPid = server.pid;
        run.live.ServedByResident(server.pid);
        run.process = std::move(server.process);
    }
    else if (FAILED(LaunchFileManager(run.connection, run.process)))
        return {E_FAIL, RunEnd::SystemDialog};
    run.connection.WatchProcess(run.process.get());
    ULONGLONG readyLimitMs = run.resident ? PickerRun::kResidentReadyLimitMs : PickerRun::kReadyLimitMs;
    DWORD waitAfterReadyMs = run.resident ? PickerRun::kHungPollMs : INFINITE;
    RunWindUp windUp(parts, run);

    std::wstring name = parts.settings.fileName();
    std::wstring startFolder = ResolveStartFolder(parts.settings, name);
    parts.results.StartRun(std::move(startFolder));
    parts.settings.StartRun(std::move(name));
    PumpContext pumpContext{parts, run};
    run.live.SetPump(PumpDuringMessage, &pumpContext);
    parts.runSlot.Attach(run.live);

    // A failed write breaks the channel, which the loop reads first.
    if (!run.connection.broken())
        (void)run.connection.Write(RequestBatch(parts.settings, parts.results, owner));
    parts.controls.SyncControls();
    if (!run.connection.broken())
        (void)run.connection.Write("go\n");

    if (owner && IsWindowEnabled(owner))
    {
        EnableOwner(owner, FALSE);
        run.ownerDisabled = true;
    }
    run.loopStart = GetTickCount64();
    run.lastPump = run.loopStart;
    run.notificationsAtPump = parts.sinks.sinkNotifications();

    for (;;)
    {
        if (!run.connection.readPending())
            run.connection.StartRead();
        if (run.connection.broken())
            break;
        HANDLE handles[] = {run.connection.readEvent(), run.process.get()};
        DWORD waited = LoopWait(2, handles, run.ready ? waitAfterReadyMs : PickerRun::kWaitBeforeReadyMs,
                                PickerRun::kWakeMask, MWMO_INPUTAVAILABLE);
        if (waited == WAIT_OBJECT_0)
        {
            run.connection.FinishRead();
            HandleReceivedLines(parts, run);
            // A long message comes in many reads, and the pipe wins every wait: the host's queue gets
            // its turn between them too. The loop reads whether the run ended.
            (void)PumpDuringMessage(&pumpContext);
        }
        else if (waited == WAIT_OBJECT_0 + 1)
        {
            WriteLog("orv went away");
            break;
        }
        else if (waited == WAIT_OBJECT_0 + 2)
        {
            PumpHostMessages(parts, run);
        }
        else if (waited == WAIT_FAILED)
        {
            // Retrying at once would spin, after "ready" for ever: the run ends as if the pipe broke.
            WriteLog("loop wait failed (error %lu)", GetLastError());
            run.connection.MarkBroken();
            break;
        }
        if (!run.ready && GetTickCount64() - run.loopStart > readyLimitMs)
        {
            if (run.resident)
                WriteLog("resident: %lu sent no ready within %s", static_cast<unsigned long>(run.residentPid),
                         DurationText(PickerRun::kResidentReadyLimitMs).c_str());
            break;
        }
        if (run.done)
            break;
        if (run.resident && run.ready && PickerWindowHung(run))
        {
            WriteLog("resident: %lu's window hung for %s; the Show ends as cancelled",
                     static_cast<unsigned long>(run.residentPid),
                     DurationText(PickerRun::kHungLimitMs).c_str());
            run.hung = true;
            break;
        }
    }

    HRESULT result = windUp.Finish();
    if (run.end == RunEnd::StartInstead)
        WriteLog("resident: %lu's session failed before ready; starting the file manager",
                 static_cast<unsigned long>(run.residentPid));
    return {result, run.end};
}

} // namespace

LoopWaitFn LoopWait = MsgWaitForMultipleObjectsEx;
HungWindowFn HungWindow = IsHungAppWindow;
ULONGLONG HungLimitMs = PickerRun::kHungLimitMs;
EnableWindowFn EnableOwner = EnableWindow;

RunOutcome RunPicker(DialogParts& parts, HWND hostOwner)
{
    // Every window descends from the desktop: disabled, it would leave the session without input
    // until Show returns. Hosts pass it when their own window is not in front; it counts as none.
    const HWND owner = hostOwner == GetDesktopWindow() ? nullptr : hostOwner;
    RunOutcome outcome = RunOnce(parts, owner, true);
    if (outcome.end == RunEnd::StartInstead)
        outcome = RunOnce(parts, owner, false);
    return outcome;
}

} // namespace orv
