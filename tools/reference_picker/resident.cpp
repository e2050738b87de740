// The resident: the shared listener checks each hand-off; every accepted one becomes a session thread
// that makes its own picker window and runs the same Picker a started process runs.
#include "resident.h"

#include "console.h"
#include "link.h"
#include "picker.h"

#include "resident_listener.h"

#include "base/raii.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace reference
{
namespace
{

constexpr wchar_t kMainClass[] = L"OrvReferenceResident";
// How long the shutdown waits for the hosts to answer its "cancel" with "close".
constexpr DWORD kShutdownBudgetMs = 5000;

// Set by Ctrl+C, the console's closing, or WM_CLOSE to the main window.
orv::UniqueHandle shutdownEvent;
// Set once the shutdown is over, so a console's close waits for it before the system ends us.
orv::UniqueHandle shutdownDone;

BOOL WINAPI ConsoleControl(DWORD)
{
    SetEvent(shutdownEvent.get());
    WaitForSingleObject(shutdownDone.get(), kShutdownBudgetMs);
    return TRUE;
}

LRESULT CALLBACK MainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE || (message == WM_ENDSESSION && wParam))
    {
        SetEvent(shutdownEvent.get());
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

struct Session
{
    orv::UniqueFile pipe;
    DWORD hostPid = 0;
    orv::UniqueHandle thread;
    std::atomic<bool> ended{false};
    // Published by the session's thread once its window exists; read under the resident's lock.
    HWND window = nullptr;
};

class Resident
{
  public:
    explicit Resident(const Arguments& arguments)
        : arguments_(arguments),
          interactive_(arguments.choose.empty() && !arguments.cancel && ConsoleInput::IsInteractive())
    {
    }

    // On the listener's thread: a session thread for the hand-off, or the word it is declined with.
    const char* Accept(orv::UniqueFile& pipe, const orv::ServeRequest& request)
    {
        std::lock_guard<std::mutex> hold(lock_);
        Reap();
        if (cancelling_)
            return "shutting-down";
        // One person at one console works one picker at a time; and each session costs a thread and
        // a window.
        if ((interactive_ && !sessions_.empty()) || sessions_.size() >= arguments_.mostSessions)
            return "busy";
        auto session = std::make_unique<Session>();
        session->pipe = std::move(pipe);
        session->hostPid = request.hostPid;
        auto start = std::make_unique<Start>(Start{this, session.get()});
        session->thread.reset(CreateThread(nullptr, 0, SessionMain, start.get(), 0, nullptr));
        if (!session->thread)
        {
            pipe = std::move(session->pipe);
            return "busy";
        }
        start.release();
        sessions_.push_back(std::move(session));
        return nullptr;
    }

    // Every open session cancels as its user would, by closing its window; the library answers with
    // "close". A session that has no window yet closes it as soon as it has one.
    void CancelAll()
    {
        std::lock_guard<std::mutex> hold(lock_);
        cancelling_ = true;
        for (const std::unique_ptr<Session>& session : sessions_)
        {
            if (session->window && !session->ended)
                PostMessageW(session->window, WM_CLOSE, 0, 0);
        }
    }

    // Whether every session thread ended within the budget.
    bool AwaitSessions(DWORD budgetMs)
    {
        ULONGLONG giveUp = GetTickCount64() + budgetMs;
        std::vector<HANDLE> threads;
        {
            std::lock_guard<std::mutex> hold(lock_);
            for (const std::unique_ptr<Session>& session : sessions_)
                threads.push_back(session->thread.get());
        }
        for (HANDLE thread : threads)
        {
            ULONGLONG now = GetTickCount64();
            DWORD left = now >= giveUp ? 0 : DWORD(giveUp - now);
            if (WaitForSingleObject(thread, left) != WAIT_OBJECT_0)
                return false;
        }
        return true;
    }

  private:
    struct Start
    {
        Resident* resident;
        Session* session;
    };

    static DWORD WINAPI SessionMain(void* parameter)
    {
        std::unique_ptr<Start> start(static_cast<Start*>(parameter));
        start->resident->Serve(*start->session);
        return 0;
    }

    // On the session's own thread, which makes the session's window and no other.
    void Serve(Session& session)
    {
        if (!interactive_)
            Print(L"orv: serving a session of process " + std::to_wstring(session.hostPid) + L"\n");
        {
            Link link;
            link.Adopt(std::move(session.pipe));
            Picker picker(link, arguments_, interactive_, &console_);
            {
                std::lock_guard<std::mutex> hold(lock_);
                session.window = picker.window();
                if (cancelling_)
                    PostMessageW(session.window, WM_CLOSE, 0, 0);
            }
            picker.Run();
            std::lock_guard<std::mutex> hold(lock_);
            session.window = nullptr;
        }
        session.ended = true;
    }

    // Under the lock: forgets sessions whose threads have ended.
    void Reap()
    {
        std::erase_if(sessions_, [](const std::unique_ptr<Session>& session) {
            return session->ended && WaitForSingleObject(session->thread.get(), 0) == WAIT_OBJECT_0;
        });
    }

    Arguments arguments_;
    bool interactive_;
    ConsoleInput console_;
    std::mutex lock_;
    std::vector<std::unique_ptr<Session>> sessions_;
    bool cancelling_ = false;
};

} // namespace

int RunResident(const Arguments& arguments)
{
    shutdownEvent.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    shutdownDone.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Resident resident(arguments);
    orvtools::ResidentListener::Options options;
    options.accept = [&](orv::UniqueFile& pipe, const orv::ServeRequest& request) {
        return resident.Accept(pipe, request);
    };
    orvtools::ResidentListener listener(options);
    if (const char* failure = listener.Start())
    {
        bool taken = std::string_view(failure) == "another resident";
        Print(taken ? std::wstring(L"orv: another resident already serves this user and session\n")
                    : L"orv: cannot serve as the resident (" +
                          std::wstring(failure, failure + strlen(failure)) + L")\n");
        return taken ? kResidentRefused : kNoConnection;
    }
    WNDCLASSEXW type = {};
    type.cbSize = sizeof type;
    type.lpfnWndProc = MainProcedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = kMainClass;
    RegisterClassExW(&type);
    HWND main = CreateWindowExW(0, kMainClass, L"orv resident", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 320, 200, nullptr, nullptr, type.hInstance, nullptr);
    SetConsoleCtrlHandler(ConsoleControl, TRUE);
    orv::UniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread serving([&] { listener.Run(stop.get()); });
    Print(L"orv: the resident " + std::to_wstring(GetCurrentProcessId()) + L" serves on " + listener.name() +
          L" (Ctrl+C ends it)\n");

    WaitPumping({shutdownEvent.get()}, kNoDeadline);
    // Hand-offs in flight are declined while the open sessions are cancelled.
    listener.Decline();
    resident.CancelAll();
    bool allEnded = resident.AwaitSessions(kShutdownBudgetMs);
    SetEvent(stop.get());
    serving.join();
    if (main)
        DestroyWindow(main);
    Print(L"orv: the resident has shut down\n");
    SetEvent(shutdownDone.get());
    // A session whose host never answered still runs on its thread; only the process's end stops it.
    if (!allEnded)
        ExitProcess(kClosed);
    return kClosed;
}

} // namespace reference
