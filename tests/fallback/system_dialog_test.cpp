// ShowSystemDialog against the prefix's own dialog: it comes from comdlg32 in the system directory,
// runs with our settings, controls and sinks, and answers the host afterwards.
#include "fallback/system_dialog_link.h"
#include "server/file_dialog.h"
#include "support/closing_sink.h"
#include "support/recording_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>

using orvtest::ClosingSink;
using orvtest::RecordingSink;

namespace
{

class SystemDialog : public ::testing::TestWithParam<bool>
{
  protected:
    // The system's file dialog needs a single-threaded apartment. S_FALSE, for a thread already
    // initialised that way, counts as success and is balanced by the same CoUninitialize.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

// Windows paths ignore case, and the loader and the system directory call may spell the same one
// differently, so both sides are lowered before they are compared.
std::wstring Lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return wchar_t(std::towlower(c)); });
    return text;
}

// The file of the module that holds this object's interface table.
std::wstring ModuleOfObject(IUnknown* object)
{
    HMODULE module = nullptr;
    // A COM object starts with the pointer to its function table, and that table lies in the image
    // of the module that implements the object. Its address is enough for the lookup, and the
    // unchanged reference count means there is no module handle to free. A failed lookup gives an
    // empty string, which cannot equal the expected path.
    const void* table = *reinterpret_cast<void* const*>(object);
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(table), &module))
        return {};
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    return Lower(std::wstring(path, n));
}

std::wstring SystemComdlg()
{
    wchar_t dir[MAX_PATH];
    UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    return Lower(std::wstring(dir, n) + L"\\comdlg32.dll");
}

// COM requires every query for IUnknown on one object to give the same pointer, so two interface
// pointers belong to one object exactly when these results are equal. The reference is given back
// at once: the result is for comparing, and does not keep the object alive.
IUnknown* IdentityOf(IUnknown* object)
{
    IUnknown* identity = nullptr;
    object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    if (identity)
        identity->Release();
    return identity;
}

// Fills the dialog with many kinds of control, including a disabled item, a disabled button and a
// group left open, to see that the real system dialog still runs after the replay. It returns void
// because the ASSERT macros need that; a failed one leaves this function, not the calling test.
void AddControls(IFileDialogCustomize* c)
{
    ASSERT_EQ(c->StartVisualGroup(1, L"group"), S_OK);
    ASSERT_EQ(c->AddCheckButton(2, L"check", TRUE), S_OK);
    ASSERT_EQ(c->AddComboBox(3), S_OK);
    ASSERT_EQ(c->SetControlLabel(3, L"combo"), S_OK);
    ASSERT_EQ(c->AddControlItem(3, 30, L"a"), S_OK);
    ASSERT_EQ(c->AddControlItem(3, 31, L"b"), S_OK);
    ASSERT_EQ(c->SetSelectedControlItem(3, 31), S_OK);
    ASSERT_EQ(c->EndVisualGroup(), S_OK);
    ASSERT_EQ(c->AddRadioButtonList(4), S_OK);
    ASSERT_EQ(c->AddControlItem(4, 40, L"x"), S_OK);
    ASSERT_EQ(c->AddControlItem(4, 41, L"y"), S_OK);
    ASSERT_EQ(c->SetControlItemState(4, 41, CDCS_VISIBLE), S_OK);
    ASSERT_EQ(c->AddEditBox(5, L"typed"), S_OK);
    ASSERT_EQ(c->AddSeparator(6), S_OK);
    ASSERT_EQ(c->AddText(7, L"text"), S_OK);
    ASSERT_EQ(c->AddPushButton(8, L"push"), S_OK);
    ASSERT_EQ(c->SetControlState(8, CDCS_VISIBLE), S_OK);
    ASSERT_EQ(c->MakeProminent(8), S_OK);
    ASSERT_EQ(c->AddMenu(9, L"menu"), S_OK);
    ASSERT_EQ(c->AddControlItem(9, 90, L"m"), S_OK);
    ASSERT_EQ(c->EnableOpenDropDown(10), S_OK);
    ASSERT_EQ(c->AddControlItem(10, 100, L"open"), S_OK);
    ASSERT_EQ(c->StartVisualGroup(11, L"left open"), S_OK);
}

TEST_P(SystemDialog, RunsWithOurSettingsAndSinksAndAnswersTheHostAfterwards)
{
    const bool save = GetParam();
    RecordingSink recorder("recorder");
    orv::FileDialog* dialog = new orv::FileDialog(save);
    orv::DialogParts parts = dialog->Parts();
    ClosingSink* closer = ClosingSink::Create(dialog->Identity());
    const COMDLG_FILTERSPEC types[] = {{L"Text", L"*.txt"}, {L"All", L"*.*"}};
    ASSERT_EQ(dialog->SetOptions(parts.settings.options() | FOS_FORCEFILESYSTEM), S_OK);
    ASSERT_EQ(dialog->SetFileTypes(2, types), S_OK);
    ASSERT_EQ(dialog->SetFileTypeIndex(2), S_OK);
    ASSERT_EQ(dialog->SetTitle(L"fallback"), S_OK);
    ASSERT_EQ(dialog->SetFileName(L"draft.txt"), S_OK);
    ASSERT_EQ(dialog->SetCancelButtonLabel(L"Never mind"), S_OK);
    AddControls(dialog);
    DWORD closerCookie = 0, recorderCookie = 0;
    ASSERT_EQ(dialog->Advise(closer, &closerCookie), S_OK);
    ASSERT_EQ(dialog->Advise(recorder.Events(), &recorderCookie), S_OK);
    bool liveDuringShow = false;
    // A sink advised on our dialog while the system dialog runs hears it too.
    RecordingSink late("late");
    DWORD lateCookie = 0;
    recorder.actions["OnFolderChange"] = [&](IUnknown*) {
        liveDuringShow = parts.systemDialog.Live();
        if (!lateCookie)
        {
            EXPECT_EQ(dialog->Advise(late.Events(), &lateCookie), S_OK);
        }
    };

    EXPECT_EQ(parts.systemDialog.ShowSystemDialog(nullptr, parts.settings, parts.controls, parts.sinks),
              E_ABORT);
    EXPECT_GE(closer->closedOthers, 1);
    EXPECT_TRUE(liveDuringShow);
    IFileDialog* system = parts.systemDialog.Attached();
    ASSERT_TRUE(system);
    EXPECT_EQ(ModuleOfObject(system), SystemComdlg());
    // The sinks were called by the system dialog, never by ours.
    ASSERT_FALSE(recorder.dialogs.empty());
    EXPECT_NE(std::find(recorder.calls.begin(), recorder.calls.end(), "OnFolderChange()"),
              recorder.calls.end());
    for (IUnknown* caller : recorder.dialogs)
    {
        EXPECT_EQ(IdentityOf(caller), IdentityOf(system));
        EXPECT_NE(IdentityOf(caller), IdentityOf(dialog->Identity()));
    }

    EXPECT_FALSE(late.calls.empty());
    for (IUnknown* caller : late.dialogs)
        EXPECT_EQ(IdentityOf(caller), IdentityOf(system));

    // The replayed options took; what the system dialog holds now is what the host reads.
    FILEOPENDIALOGOPTIONS held = 0;
    ASSERT_EQ(system->GetOptions(&held), S_OK);
    EXPECT_EQ(held & FOS_FORCEFILESYSTEM, FOS_FORCEFILESYSTEM);
    ASSERT_EQ(system->SetOptions(held | FOS_NOVALIDATE), S_OK);
    ASSERT_EQ(system->GetOptions(&held), S_OK);
    FILEOPENDIALOGOPTIONS answered = 0;
    EXPECT_EQ(dialog->GetOptions(&answered), S_OK);
    EXPECT_EQ(answered, held);
    EXPECT_NE(answered, parts.settings.options());
    ASSERT_EQ(system->SetFileName(L"chosen.txt"), S_OK);
    wchar_t* name = nullptr;
    EXPECT_EQ(dialog->GetFileName(&name), S_OK);
    ASSERT_TRUE(name);
    EXPECT_EQ(std::wstring(name), L"chosen.txt");
    CoTaskMemFree(name);

    // Held by the test, our table and the system dialog; our Unadvise frees it there too.
    EXPECT_EQ(recorder.refs, 3);
    EXPECT_EQ(dialog->Unadvise(recorderCookie), S_OK);
    EXPECT_EQ(recorder.refs, 1);
    EXPECT_EQ(dialog->Unadvise(closerCookie), S_OK);
    EXPECT_EQ(late.refs, 3);
    EXPECT_EQ(dialog->Unadvise(lateCookie), S_OK);
    EXPECT_EQ(late.refs, 1);
    closer->Release();
    EXPECT_EQ(dialog->Release(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SystemDialog, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Save" : "Open";
                         });

} // namespace
