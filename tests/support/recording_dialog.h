// A test double for the system dialog: records every call it receives, with its arguments, and
// answers getters from fields the test sets. White-box tests attach it as the dialog's system dialog.
// Calls are recorded as Name(arg,arg): texts in quotes or null, pointers as %p or null, numbers in
// decimal, except FOS flags in hexadecimal.
#pragma once

#include <shobjidl.h>
#include <wrl/client.h>

#include <map>
#include <string>
#include <vector>

namespace orvtest
{

class RecordingDialog final : public IFileOpenDialog,
                              public IFileSaveDialog,
                              public IFileDialog2,
                              public IFileDialogCustomize,
                              public IOleWindow
{
  public:
    // save: answers IFileSaveDialog and refuses IFileOpenDialog; otherwise the reverse.
    explicit RecordingDialog(bool save);
    // A copy would carry over the reference count while callers still hold pointers to the
    // original.
    RecordingDialog(const RecordingDialog&) = delete;
    RecordingDialog& operator=(const RecordingDialog&) = delete;
    // Public because the test destroys the object itself. It does not look at refs, so a test that
    // cares about leaks must compare the count with 1 beforehand.
    ~RecordingDialog();

    // The IFileDialog pointer a FileDialog would store.
    IFileDialog* AsDialog();
    // Public so that a test can build the expected entry in the same form, such as "SetFolder(" +
    // Ptr(item) + ")".
    static std::string Ptr(const void* p);
    // Loses detail outside ASCII: two different non-ASCII letters both become a question mark, so
    // the record cannot tell them apart.
    static std::string Text(const wchar_t* text);

    // Every call since the last Clear, and the calls by name only.
    std::vector<std::string> calls;
    // Suits tests that check which calls came and in what order, but not their arguments.
    std::vector<std::string> Names() const;
    // Empties the record only; scripted results, answers, nextCookie and refs keep their values.
    void Clear() { calls.clear(); }

    // What a method returns, by its name; S_OK when not given.
    std::map<std::string, HRESULT> results;
    // Interfaces it refuses besides the other mode's dialog interface.
    bool answersDialog2 = true;
    // Read on each query, so a change affects later queries, while pointers already handed out go
    // on working.
    bool answersCustomize = true;
    bool answersOleWindow = true;

    // Answers of the getters.
    UINT fileTypeIndex = 42;
    // GetOptions gives this value; SetOptions records its argument and leaves the field alone.
    FILEOPENDIALOGOPTIONS options = 0x12345;
    std::wstring fileName = L"system name";
    // Unset fields make their getters answer null while still returning S_OK unless scripted
    // otherwise. A set field holds one reference for as long as it is set, and each caller
    // receives another.
    Microsoft::WRL::ComPtr<IShellItem> folder, currentSelection, result;
    // Answer GetResults and GetSelectedItems; they are not derived from result or
    // currentSelection, so a test sets each one it needs.
    Microsoft::WRL::ComPtr<IShellItemArray> resultArray, selectedArray;
    Microsoft::WRL::ComPtr<IPropertyStore> propertyStore;
    // A made-up handle to compare with, not one to pass to window functions.
    HWND window = reinterpret_cast<HWND>(0x4242);
    // Goes up with each successful Advise and is not lowered by Unadvise, so a cookie is not
    // handed out twice unless the test resets it.
    DWORD nextCookie = 100;
    std::wstring editText = L"system text";
    // Non-zero but not TRUE: code that passes the answer through yields 7, code that normalises it
    // yields 1.
    BOOL checkState = 7;
    // The answer for every control, whatever id is asked for and whatever SetSelectedControlItem
    // was given.
    DWORD selectedItem = 77;
    // Visible without CDCS_ENABLED, that is, a control shown but disabled. Controls and control
    // items share this answer.
    CDCONTROLSTATEF controlState = CDCS_VISIBLE;

    // Reference count; the test's own reference is the first.
    LONG refs = 1;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IModalWindow
    HRESULT STDMETHODCALLTYPE Show(HWND owner) override;
    // IFileDialog
    HRESULT STDMETHODCALLTYPE SetFileTypes(UINT count, const COMDLG_FILTERSPEC* specs) override;
    HRESULT STDMETHODCALLTYPE SetFileTypeIndex(UINT index) override;
    HRESULT STDMETHODCALLTYPE GetFileTypeIndex(UINT* index) override;
    HRESULT STDMETHODCALLTYPE Advise(IFileDialogEvents* sink, DWORD* cookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE SetOptions(FILEOPENDIALOGOPTIONS fos) override;
    HRESULT STDMETHODCALLTYPE GetOptions(FILEOPENDIALOGOPTIONS* fos) override;
    HRESULT STDMETHODCALLTYPE SetDefaultFolder(IShellItem* item) override;
    HRESULT STDMETHODCALLTYPE SetFolder(IShellItem* item) override;
    HRESULT STDMETHODCALLTYPE GetFolder(IShellItem** item) override;
    HRESULT STDMETHODCALLTYPE GetCurrentSelection(IShellItem** item) override;
    HRESULT STDMETHODCALLTYPE SetFileName(LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE GetFileName(LPWSTR* name) override;
    HRESULT STDMETHODCALLTYPE SetTitle(LPCWSTR title) override;
    HRESULT STDMETHODCALLTYPE SetOkButtonLabel(LPCWSTR text) override;
    HRESULT STDMETHODCALLTYPE SetFileNameLabel(LPCWSTR label) override;
    HRESULT STDMETHODCALLTYPE GetResult(IShellItem** item) override;
    HRESULT STDMETHODCALLTYPE AddPlace(IShellItem* item, FDAP fdap) override;
    HRESULT STDMETHODCALLTYPE SetDefaultExtension(LPCWSTR extension) override;
    HRESULT STDMETHODCALLTYPE Close(HRESULT hr) override;
    HRESULT STDMETHODCALLTYPE SetClientGuid(REFGUID guid) override;
    HRESULT STDMETHODCALLTYPE ClearClientData() override;
    HRESULT STDMETHODCALLTYPE SetFilter(IShellItemFilter* filter) override;
    // IFileOpenDialog
    HRESULT STDMETHODCALLTYPE GetResults(IShellItemArray** items) override;
    HRESULT STDMETHODCALLTYPE GetSelectedItems(IShellItemArray** items) override;
    // IFileSaveDialog
    HRESULT STDMETHODCALLTYPE SetSaveAsItem(IShellItem* item) override;
    HRESULT STDMETHODCALLTYPE SetProperties(IPropertyStore* store) override;
    HRESULT STDMETHODCALLTYPE SetCollectedProperties(IPropertyDescriptionList* list,
                                                     BOOL appendDefault) override;
    HRESULT STDMETHODCALLTYPE GetProperties(IPropertyStore** store) override;
    HRESULT STDMETHODCALLTYPE ApplyProperties(IShellItem* item, IPropertyStore* store, HWND hwnd,
                                              IFileOperationProgressSink* sink) override;
    // IFileDialog2
    HRESULT STDMETHODCALLTYPE SetCancelButtonLabel(LPCWSTR label) override;
    HRESULT STDMETHODCALLTYPE SetNavigationRoot(IShellItem* item) override;
    // IFileDialogCustomize
    HRESULT STDMETHODCALLTYPE EnableOpenDropDown(DWORD id) override;
    HRESULT STDMETHODCALLTYPE AddMenu(DWORD id, LPCWSTR label) override;
    HRESULT STDMETHODCALLTYPE AddPushButton(DWORD id, LPCWSTR label) override;
    HRESULT STDMETHODCALLTYPE AddComboBox(DWORD id) override;
    HRESULT STDMETHODCALLTYPE AddRadioButtonList(DWORD id) override;
    HRESULT STDMETHODCALLTYPE AddCheckButton(DWORD id, LPCWSTR label, BOOL checked) override;
    HRESULT STDMETHODCALLTYPE AddEditBox(DWORD id, LPCWSTR text) override;
    HRESULT STDMETHODCALLTYPE AddSeparator(DWORD id) override;
    HRESULT STDMETHODCALLTYPE AddText(DWORD id, LPCWSTR text) override;
    HRESULT STDMETHODCALLTYPE SetControlLabel(DWORD id, LPCWSTR label) override;
    HRESULT STDMETHODCALLTYPE GetControlState(DWORD id, CDCONTROLSTATEF* state) override;
    HRESULT STDMETHODCALLTYPE SetControlState(DWORD id, CDCONTROLSTATEF state) override;
    HRESULT STDMETHODCALLTYPE GetEditBoxText(DWORD id, WCHAR** text) override;
    HRESULT STDMETHODCALLTYPE SetEditBoxText(DWORD id, LPCWSTR text) override;
    HRESULT STDMETHODCALLTYPE GetCheckButtonState(DWORD id, BOOL* checked) override;
    HRESULT STDMETHODCALLTYPE SetCheckButtonState(DWORD id, BOOL checked) override;
    HRESULT STDMETHODCALLTYPE AddControlItem(DWORD id, DWORD item, LPCWSTR label) override;
    HRESULT STDMETHODCALLTYPE RemoveControlItem(DWORD id, DWORD item) override;
    HRESULT STDMETHODCALLTYPE RemoveAllControlItems(DWORD id) override;
    HRESULT STDMETHODCALLTYPE GetControlItemState(DWORD id, DWORD item, CDCONTROLSTATEF* state) override;
    HRESULT STDMETHODCALLTYPE SetControlItemState(DWORD id, DWORD item, CDCONTROLSTATEF state) override;
    HRESULT STDMETHODCALLTYPE GetSelectedControlItem(DWORD id, DWORD* item) override;
    HRESULT STDMETHODCALLTYPE SetSelectedControlItem(DWORD id, DWORD item) override;
    HRESULT STDMETHODCALLTYPE StartVisualGroup(DWORD id, LPCWSTR label) override;
    HRESULT STDMETHODCALLTYPE EndVisualGroup() override;
    HRESULT STDMETHODCALLTYPE MakeProminent(DWORD id) override;
    HRESULT STDMETHODCALLTYPE SetControlItemText(DWORD id, DWORD item, LPCWSTR label) override;
    // IOleWindow
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* hwnd) override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enter) override;

  private:
    // Without args the parentheses are still written, as in ClearClientData(), so that Names can
    // cut at them.
    HRESULT Record(const char* name, const std::string& args = {});
    // Set once by the constructor; it selects both the base AsDialog returns and the dialog
    // interface that is refused.
    bool save_;
};

} // namespace orvtest
