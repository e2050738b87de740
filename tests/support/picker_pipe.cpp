#include "support/picker_pipe.h"

#include "server/file_dialog.h"

#include <gtest/gtest.h>

namespace orvtest
{

PickerPipe::PickerPipe()
{
    static LONG counter = 0;
    std::wstring name = L"\\\\.\\pipe\\orvtest-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(InterlockedIncrement(&counter));
    HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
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

void PickerPipe::Attach(orv::FileDialog& dialog)
{
    dialog.pickerActive = true;
    dialog.pickerReady = true;
    dialog.channel = &channel;
}

void PickerPipe::Detach(orv::FileDialog& dialog)
{
    dialog.pickerActive = false;
    dialog.pickerReady = false;
    dialog.channel = nullptr;
}

void HandleMessage(orv::FileDialog& dialog, const orv::PickerMessage& message, bool& done, HRESULT& result)
{
    std::string line = orv::EncodeMessage(message);
    line.pop_back();
    dialog.HandlePickerMessage(orv::MessageView(line), done, result);
}

std::vector<orv::PickerMessage> PickerPipe::Received(DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;)
    {
        DWORD available = 0;
        if (!PeekNamedPipe(client_, nullptr, 0, nullptr, &available, nullptr) || available > 0 ||
            GetTickCount() - start >= timeoutMs)
        {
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
