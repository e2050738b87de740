// A fresh dialog with its log captured, for the tests of the host's sinks.
#pragma once

#include "server/file_dialog.h"
#include "support/log_capture.h"
#include "support/recording_sink.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace orvtest
{

class SinkFixture : public ::testing::Test
{
  protected:
    // Released here, not by the destructor, so the sinks a test fixture declares outlive it.
    void TearDown() override { ReleaseDialog(); }

    void ReleaseDialog()
    {
        if (dialog)
        {
            EXPECT_EQ(dialog->Release(), 0u);
        }
        dialog = nullptr;
    }

    DWORD Advise(RecordingSink& sink)
    {
        DWORD cookie = 0;
        EXPECT_EQ(dialog->Advise(sink.Events(), &cookie), S_OK);
        return cookie;
    }

    orvtest::LogCapture log;
    orv::FileDialog* dialog = new orv::FileDialog(false);
};

} // namespace orvtest
