#include "support/picker_pipe.h"

#include "picker/incoming.h"
#include "server/file_dialog.h"

#include <gtest/gtest.h>

namespace orvtest
{

PickerPipe::PickerPipe()
{
    static LONG counter = 0;
    std::wstring name = L"\\\\.\\pipe\\orvtest-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(InterlockedIncrement(&counter));
    HANDLE server =
        CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                         PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
    EXPECT_NE(server, INVALID_HANDLE_VALUE);
    client_ = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(client_, INVALID_HANDLE_VALUE);
    channel.Adopt(server);
}

PickerPipe::~PickerPipe()
{
    CloseClient();
}

void PickerPipe::Attach(orv::FileDialog& dialog, bool ready)
{
    live_ = std::make_unique<orv::LiveRun>(channel);
    if (ready)
        (void)live_->MarkReady(nullptr); // a new run is never ready yet
    dialog.Parts().runSlot.Attach(*live_);
}

void PickerPipe::Detach(orv::FileDialog& dialog)
{
    dialog.Parts().runSlot.Detach();
}

void HandleMessage(orv::FileDialog& dialog, const orv::PickerMessage& message, bool& done, HRESULT& result)
{
    std::string line = orv::EncodeMessage(message);
    line.pop_back();
    orv::DialogParts parts = dialog.Parts();
    if (orv::MessageOutcome outcome = orv::HandlePickerMessage(parts, orv::MessageView(line));
        outcome.endsRun)
    {
        done = true;
        result = outcome.result;
    }
}

std::vector<orv::PickerMessage> PickerPipe::Received(DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;)
    {
        DWORD available = 0;
        // Ends on a broken pipe, waiting bytes or the timeout; the unsigned subtraction survives a
        // wrap of the tick count.
        if (!PeekNamedPipe(client_, nullptr, 0, nullptr, &available, nullptr) || available > 0 ||
            GetTickCount() - start >= timeoutMs)
        {
            // This end is synchronous, so reading an empty pipe would block.
            if (available > 0)
            {
                std::string bytes(available, '\0');
                DWORD got = 0;
                ReadFile(client_, bytes.data(), available, &got, nullptr);
                buffer_.Append(std::string_view(bytes.data(), got));
            }
            break;
        }
        Sleep(5);
    }
    std::vector<orv::PickerMessage> messages;
    for (const std::string& line : orv::SplitMessages(buffer_))
        messages.push_back(orv::DecodeMessage(line));
    return messages;
}

void PickerPipe::CloseClient()
{
    if (client_ != INVALID_HANDLE_VALUE)
        CloseHandle(client_);
    client_ = INVALID_HANDLE_VALUE;
}

} // namespace orvtest
