// The shared closing sink against the real system dialog: it must end that dialog's Show, and must
// leave the dialog under test alone.
#include "support/closing_sink.h"

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <string>

using Microsoft::WRL::ComPtr;
using orvtest::ClosingSink;

namespace
{

class Apartment : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

// The system's own Open dialog, taken from comdlg32.dll directly: through COM the prefix hands out ours.
ComPtr<IFileDialog> SystemOpenDialog()
{
    wchar_t dir[MAX_PATH];
    UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    HMODULE comdlg = LoadLibraryW((std::wstring(dir, n) + L"\\comdlg32.dll").c_str());
    if (!comdlg)
        return nullptr;
    using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto get = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(comdlg, "DllGetClassObject")));
    ComPtr<IClassFactory> factory;
    ComPtr<IFileDialog> dialog;
    if (get && SUCCEEDED(get(CLSID_FileOpenDialog, IID_PPV_ARGS(&factory))))
        factory->CreateInstance(nullptr, IID_PPV_ARGS(&dialog));
    return dialog;
}

TEST_F(Apartment, ClosingSinkEndsTheSystemDialog)
{
    ComPtr<IFileDialog> system = SystemOpenDialog();
    ASSERT_TRUE(system);
    ComPtr<IFileDialog> underTest;
    ASSERT_EQ(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&underTest)),
              S_OK);

    ClosingSink* sink = ClosingSink::Create(underTest.Get());
    DWORD cookie = 0;
    ASSERT_EQ(system->Advise(sink, &cookie), S_OK);
    EXPECT_EQ(system->Show(nullptr), E_ABORT);
    EXPECT_GE(sink->closedOthers, 1);
    system->Unadvise(cookie);
    sink->Release();
}

TEST_F(Apartment, ClosingSinkLeavesTheDialogUnderTestAlone)
{
    ComPtr<IFileDialog> underTest;
    ASSERT_EQ(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&underTest)),
              S_OK);
    // Known through another of its interfaces, as a test may hand it over.
    ComPtr<IFileDialog2> other;
    ASSERT_EQ(underTest.As(&other), S_OK);
    ClosingSink* sink = ClosingSink::Create(other.Get());
    EXPECT_EQ(sink->OnFolderChange(underTest.Get()), S_OK);
    EXPECT_EQ(sink->closedOthers, 0);
    sink->Release();
}

} // namespace
