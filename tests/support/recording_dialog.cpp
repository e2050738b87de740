#include "support/recording_dialog.h"

#include <cstdio>

namespace orvtest
{

namespace
{

// Takes an unsigned value, so signed arguments are cast to ULONG by the callers: a BOOL of -1
// shows as 4294967295.
std::string Num(unsigned long long value)
{
    return std::to_string(value);
}

// No 0x prefix and no padding: 0x12345 becomes 12345. A 32-bit value needs at most 8 digits and
// the terminator, which fit in the 16 characters.
std::string Hex(unsigned long value)
{
    char text[16];
    snprintf(text, sizeof text, "%lx", value);
    return text;
}

// Puts commas between the parts without spaces, so 5 and a quoted OK become 5,"OK". Testing out
// for emptiness works because Num, Text and Ptr never return an empty string; even an empty text
// gives two quotes.
std::string Join(std::initializer_list<std::string> parts)
{
    std::string out;
    for (const std::string& part : parts)
    {
        if (!out.empty())
            out += ',';
        out += part;
    }
    return out;
}

// Answers a COM out-parameter: the caller gets a reference of its own to release, while the field
// keeps its one. An unset field gives null, and a null "to" is skipped so that the call can still
// be recorded.
template <class I> void Hand(const Microsoft::WRL::ComPtr<I>& from, I** to)
{
    if (!to)
        return;
    *to = from.Get();
    // Get adds no reference, so without this the caller's Release would use up the one the field
    // holds.
    if (*to)
        (*to)->AddRef();
}

} // namespace

RecordingDialog::RecordingDialog(bool save) : save_(save) {}
RecordingDialog::~RecordingDialog() = default;

// IFileOpenDialog, IFileSaveDialog and IFileDialog2 each bring their own IFileDialog base, so a
// direct conversion would be ambiguous. The mode picks the path, and as save_ does not change, the
// pointer is the same on every call.
IFileDialog* RecordingDialog::AsDialog()
{
    if (save_)
        return static_cast<IFileSaveDialog*>(this);
    return static_cast<IFileOpenDialog*>(this);
}

// Formats the address only and takes no reference on the object.
std::string RecordingDialog::Ptr(const void* p)
{
    if (!p)
        return "null";
    char text[32];
    snprintf(text, sizeof text, "%p", p);
    return text;
}

// The quotes tell a missing string from the word: a null pointer gives null, the text null gives
// "null". Quotes inside the text are not escaped.
std::string RecordingDialog::Text(const wchar_t* text)
{
    if (!text)
        return "null";
    std::string out = "\"";
    // Keeps the record plain ASCII: each UTF-16 unit from 128 up becomes one question mark, so a
    // surrogate pair gives two.
    for (const wchar_t* c = text; *c; ++c)
        out += *c < 128 ? char(*c) : '?';
    return out + "\"";
}

std::vector<std::string> RecordingDialog::Names() const
{
    std::vector<std::string> names;
    // Cuts at the first parenthesis, so SetFolder(null) becomes SetFolder; parentheses inside the
    // arguments come later and do no harm.
    for (const std::string& call : calls)
        names.push_back(call.substr(0, call.find('(')));
    return names;
}

// The name is both the recorded text and the key into results, so a test must spell it the same
// way. The call is recorded before the lookup, so one scripted to fail shows up too.
HRESULT RecordingDialog::Record(const char* name, const std::string& args)
{
    calls.push_back(std::string(name) + "(" + args + ")");
    // Uses find because operator[] would insert an entry for every name the test did not script.
    auto found = results.find(name);
    return found == results.end() ? S_OK : found->second;
}

HRESULT STDMETHODCALLTYPE RecordingDialog::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IModalWindow) ||
        IsEqualIID(riid, IID_IFileDialog))
        *ppv = AsDialog();
    else if (IsEqualIID(riid, IID_IFileOpenDialog) && !save_)
        *ppv = static_cast<IFileOpenDialog*>(this);
    else if (IsEqualIID(riid, IID_IFileSaveDialog) && save_)
        *ppv = static_cast<IFileSaveDialog*>(this);
    else if (IsEqualIID(riid, IID_IFileDialog2) && answersDialog2)
        *ppv = static_cast<IFileDialog2*>(this);
    else if (IsEqualIID(riid, IID_IFileDialogCustomize) && answersCustomize)
        *ppv = static_cast<IFileDialogCustomize*>(this);
    else if (IsEqualIID(riid, IID_IOleWindow) && answersOleWindow)
        *ppv = static_cast<IOleWindow*>(this);
    if (!*ppv)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE RecordingDialog::AddRef()
{
    return ULONG(++refs);
}

ULONG STDMETHODCALLTYPE RecordingDialog::Release()
{
    // Owned by the test: never deletes itself.
    return ULONG(--refs);
}

HRESULT STDMETHODCALLTYPE RecordingDialog::Show(HWND owner)
{
    return Record("Show", Ptr(owner));
}

HRESULT STDMETHODCALLTYPE RecordingDialog::SetFileTypes(UINT count, const COMDLG_FILTERSPEC* specs)
{
    std::string args = Num(count);
    for (UINT i = 0; specs && i < count; ++i)
        args += "," + Text(specs[i].pszName) + ":" + Text(specs[i].pszSpec);
    return Record("SetFileTypes", args);
}
HRESULT STDMETHODCALLTYPE RecordingDialog::SetFileTypeIndex(UINT index)
{
    return Record("SetFileTypeIndex", Num(index));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::GetFileTypeIndex(UINT* index)
{
    if (index)
        *index = fileTypeIndex;
    return Record("GetFileTypeIndex", Ptr(index));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::Advise(IFileDialogEvents* sink, DWORD* cookie)
{
    HRESULT hr = Record("Advise", Ptr(sink));
    if (cookie && SUCCEEDED(hr))
        *cookie = nextCookie++;
    return hr;
}
HRESULT STDMETHODCALLTYPE RecordingDialog::Unadvise(DWORD cookie)
{
    return Record("Unadvise", Num(cookie));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::SetOptions(FILEOPENDIALOGOPTIONS fos)
{
    return Record("SetOptions", Hex(fos));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::GetOptions(FILEOPENDIALOGOPTIONS* fos)
{
    if (fos)
        *fos = options;
    return Record("GetOptions", Ptr(fos));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::SetDefaultFolder(IShellItem* item)
{
    return Record("SetDefaultFolder", Ptr(item));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::SetFolder(IShellItem* item)
{
    return Record("SetFolder", Ptr(item));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::GetFolder(IShellItem** item)
{
    Hand(folder, item);
    return Record("GetFolder", Ptr(item));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::GetCurrentSelection(IShellItem** item)
{
    Hand(currentSelection, item);
    return Record("GetCurrentSelection", Ptr(item));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::SetFileName(LPCWSTR name)
{
    return Record("SetFileName", Text(name));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::GetFileName(LPWSTR* name)
{
    if (name)
    {
        *name = static_cast<LPWSTR>(CoTaskMemAlloc((fileName.size() + 1) * sizeof(wchar_t)));
        if (*name)
            wcscpy(*name, fileName.c_str());
    }
    return Record("GetFileName", Ptr(name));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::SetTitle(LPCWSTR title)
{
    return Record("SetTitle", Text(title));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::SetOkButtonLabel(LPCWSTR text)
{
    return Record("SetOkButtonLabel", Text(text));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::SetFileNameLabel(LPCWSTR label)
{
    return Record("SetFileNameLabel", Text(label));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::GetResult(IShellItem** item)
{
    Hand(result, item);
    return Record("GetResult", Ptr(item));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::AddPlace(IShellItem* item, FDAP fdap)
{
    return Record("AddPlace", Join({Ptr(item), Num(fdap)}));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::SetDefaultExtension(LPCWSTR extension)
{
    return Record("SetDefaultExtension", Text(extension));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::Close(HRESULT hr)
{
    return Record("Close", Hex(ULONG(hr)));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::SetClientGuid(REFGUID guid)
{
    wchar_t text[64];
    StringFromGUID2(guid, text, 64);
    return Record("SetClientGuid", Text(text));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::ClearClientData()
{
    return Record("ClearClientData");
}
HRESULT STDMETHODCALLTYPE RecordingDialog::SetFilter(IShellItemFilter* filter)
{
    return Record("SetFilter", Ptr(filter));
}

// The open and save methods work in either mode; save_ decides only which interface QueryInterface
// hands out.
HRESULT STDMETHODCALLTYPE RecordingDialog::GetResults(IShellItemArray** items)
{
    Hand(resultArray, items);
    return Record("GetResults", Ptr(items));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::GetSelectedItems(IShellItemArray** items)
{
    Hand(selectedArray, items);
    return Record("GetSelectedItems", Ptr(items));
}

HRESULT STDMETHODCALLTYPE RecordingDialog::SetSaveAsItem(IShellItem* item)
{
    return Record("SetSaveAsItem", Ptr(item));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::SetProperties(IPropertyStore* store)
{
    return Record("SetProperties", Ptr(store));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::SetCollectedProperties(IPropertyDescriptionList* list,
                                                                  BOOL appendDefault)
{
    return Record("SetCollectedProperties", Join({Ptr(list), Num(ULONG(appendDefault))}));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::GetProperties(IPropertyStore** store)
{
    Hand(propertyStore, store);
    return Record("GetProperties", Ptr(store));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::ApplyProperties(IShellItem* item, IPropertyStore* store, HWND hwnd,
                                                           IFileOperationProgressSink* sink)
{
    return Record("ApplyProperties", Join({Ptr(item), Ptr(store), Ptr(hwnd), Ptr(sink)}));
}

HRESULT STDMETHODCALLTYPE RecordingDialog::SetCancelButtonLabel(LPCWSTR label)
{
    return Record("SetCancelButtonLabel", Text(label));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::SetNavigationRoot(IShellItem* item)
{
    return Record("SetNavigationRoot", Ptr(item));
}

HRESULT STDMETHODCALLTYPE RecordingDialog::EnableOpenDropDown(DWORD id)
{
    return Record("EnableOpenDropDown", Num(id));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::AddMenu(DWORD id, LPCWSTR label)
{
    return Record("AddMenu", Join({Num(id), Text(label)}));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::AddPushButton(DWORD id, LPCWSTR label)
{
    return Record("AddPushButton", Join({Num(id), Text(label)}));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::AddComboBox(DWORD id)
{
    return Record("AddComboBox", Num(id));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::AddRadioButtonList(DWORD id)
{
    return Record("AddRadioButtonList", Num(id));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::AddCheckButton(DWORD id, LPCWSTR label, BOOL checked)
{
    return Record("AddCheckButton", Join({Num(id), Text(label), Num(ULONG(checked))}));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::AddEditBox(DWORD id, LPCWSTR text)
{
    return Record("AddEditBox", Join({Num(id), Text(text)}));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::AddSeparator(DWORD id)
{
    return Record("AddSeparator", Num(id));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::AddText(DWORD id, LPCWSTR text)
{
    return Record("AddText", Join({Num(id), Text(text)}));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::SetControlLabel(DWORD id, LPCWSTR label)
{
    return Record("SetControlLabel", Join({Num(id), Text(label)}));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::GetControlState(DWORD id, CDCONTROLSTATEF* state)
{
    if (state)
        *state = controlState;
    return Record("GetControlState", Join({Num(id), Ptr(state)}));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::SetControlState(DWORD id, CDCONTROLSTATEF state)
{
    return Record("SetControlState", Join({Num(id), Num(state)}));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::GetEditBoxText(DWORD id, WCHAR** text)
{
    if (text)
    {
        *text = static_cast<WCHAR*>(CoTaskMemAlloc((editText.size() + 1) * sizeof(wchar_t)));
        if (*text)
            wcscpy(*text, editText.c_str());
    }
    return Record("GetEditBoxText", Join({Num(id), Ptr(text)}));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::SetEditBoxText(DWORD id, LPCWSTR text)
{
    return Record("SetEditBoxText", Join({Num(id), Text(text)}));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::GetCheckButtonState(DWORD id, BOOL* checked)
{
    if (checked)
        *checked = checkState;
    return Record("GetCheckButtonState", Join({Num(id), Ptr(checked)}));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::SetCheckButtonState(DWORD id, BOOL checked)
{
    return Record("SetCheckButtonState", Join({Num(id), Num(ULONG(checked))}));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::AddControlItem(DWORD id, DWORD item, LPCWSTR label)
{
    return Record("AddControlItem", Join({Num(id), Num(item), Text(label)}));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::RemoveControlItem(DWORD id, DWORD item)
{
    return Record("RemoveControlItem", Join({Num(id), Num(item)}));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::RemoveAllControlItems(DWORD id)
{
    return Record("RemoveAllControlItems", Num(id));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::GetControlItemState(DWORD id, DWORD item, CDCONTROLSTATEF* state)
{
    if (state)
        *state = controlState;
    return Record("GetControlItemState", Join({Num(id), Num(item), Ptr(state)}));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::SetControlItemState(DWORD id, DWORD item, CDCONTROLSTATEF state)
{
    return Record("SetControlItemState", Join({Num(id), Num(item), Num(state)}));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::GetSelectedControlItem(DWORD id, DWORD* item)
{
    if (item)
        *item = selectedItem;
    return Record("GetSelectedControlItem", Join({Num(id), Ptr(item)}));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::SetSelectedControlItem(DWORD id, DWORD item)
{
    return Record("SetSelectedControlItem", Join({Num(id), Num(item)}));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::StartVisualGroup(DWORD id, LPCWSTR label)
{
    return Record("StartVisualGroup", Join({Num(id), Text(label)}));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::EndVisualGroup()
{
    return Record("EndVisualGroup");
}
HRESULT STDMETHODCALLTYPE RecordingDialog::MakeProminent(DWORD id)
{
    return Record("MakeProminent", Num(id));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::SetControlItemText(DWORD id, DWORD item, LPCWSTR label)
{
    return Record("SetControlItemText", Join({Num(id), Num(item), Text(label)}));
}

HRESULT STDMETHODCALLTYPE RecordingDialog::GetWindow(HWND* hwnd)
{
    // The handle comes straight from the field and need not belong to a real window.
    if (hwnd)
        *hwnd = window;
    return Record("GetWindow", Ptr(hwnd));
}
HRESULT STDMETHODCALLTYPE RecordingDialog::ContextSensitiveHelp(BOOL enter)
{
    return Record("ContextSensitiveHelp", Num(ULONG(enter)));
}

} // namespace orvtest
