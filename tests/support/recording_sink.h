// A host-side event sink double: records every callback it receives, answers from results and actions
// the test scripts per callback, and counts the references taken on it. It lives on the test's stack
// and never deletes itself, so a count that does not come back to 1 shows a leak or a double release;
// the count is its own, `refs`, which the tests read.
// Header-only, so its interface tables lie in the test program itself.
#pragma once

#include "dialog_events.h"

#include <shobjidl.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orvtest
{

class RecordingSink final : public orvtools::DialogEvents, public IFileDialogControlEvents
{
  public:
    // controlEvents: whether the sink answers a query for IFileDialogControlEvents. journal, when given,
    // collects "name:Callback" from several sinks in call order.
    explicit RecordingSink(std::string name = {}, bool controlEvents = false,
                           std::vector<std::string>* journal = nullptr)
        : DialogEvents(Lifetime::Owned), name(std::move(name)), controlEvents(controlEvents),
          journal_(journal)
    {
    }
    RecordingSink(const RecordingSink&) = delete;
    RecordingSink& operator=(const RecordingSink&) = delete;

    IFileDialogEvents* Events() { return this; }

    std::string name;
    bool controlEvents;

    // Callbacks as "OnItemSelected(5,7)"; the dialog argument of each, in the same order.
    std::vector<std::string> calls;
    std::vector<IUnknown*> dialogs;
    void Clear()
    {
        calls.clear();
        dialogs.clear();
    }

    // What a callback returns, by name; S_OK when not given.
    std::map<std::string, HRESULT> results;
    // Run inside a callback, by name, before it returns; gets the dialog argument.
    std::map<std::string, std::function<void(IUnknown* dialog)>> actions;
    // Written by OnOverwrite.
    FDE_OVERWRITE_RESPONSE overwriteAnswer = FDEOR_DEFAULT;

    // The test's own reference is the first.
    LONG refs = 1;
    // Queries for IFileDialogControlEvents, answered or not.
    int controlQueries = 0;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFileDialogEvents))
            *ppv = static_cast<IFileDialogEvents*>(this);
        else if (IsEqualIID(riid, IID_IFileDialogControlEvents))
        {
            ++controlQueries;
            if (controlEvents)
                *ppv = static_cast<IFileDialogControlEvents*>(this);
        }
        if (!*ppv)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs); }

    // IFileDialogEvents
    HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog* pfd) override { return Record("OnFileOk", pfd); }
    HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog* pfd, IShellItem* psiFolder) override
    {
        return Record("OnFolderChanging", pfd, Ptr(psiFolder));
    }
    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* pfd) override
    {
        return Record("OnFolderChange", pfd);
    }
    HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog* pfd) override
    {
        return Record("OnSelectionChange", pfd);
    }
    HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog* pfd, IShellItem* psi,
                                               FDE_SHAREVIOLATION_RESPONSE*) override
    {
        return Record("OnShareViolation", pfd, Ptr(psi));
    }
    HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog* pfd) override { return Record("OnTypeChange", pfd); }
    HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog* pfd, IShellItem* psi,
                                          FDE_OVERWRITE_RESPONSE* pResponse) override
    {
        if (pResponse)
            *pResponse = overwriteAnswer;
        return Record("OnOverwrite", pfd, Ptr(psi));
    }

    // IFileDialogControlEvents
    HRESULT STDMETHODCALLTYPE OnItemSelected(IFileDialogCustomize* pfdc, DWORD dwIDCtl,
                                             DWORD dwIDItem) override
    {
        return Record("OnItemSelected", pfdc, Num(dwIDCtl) + "," + Num(dwIDItem));
    }
    HRESULT STDMETHODCALLTYPE OnButtonClicked(IFileDialogCustomize* pfdc, DWORD dwIDCtl) override
    {
        return Record("OnButtonClicked", pfdc, Num(dwIDCtl));
    }
    HRESULT STDMETHODCALLTYPE OnCheckButtonToggled(IFileDialogCustomize* pfdc, DWORD dwIDCtl,
                                                   BOOL bChecked) override
    {
        return Record("OnCheckButtonToggled", pfdc, Num(dwIDCtl) + "," + Num(ULONG(bChecked)));
    }
    HRESULT STDMETHODCALLTYPE OnControlActivating(IFileDialogCustomize* pfdc, DWORD dwIDCtl) override
    {
        return Record("OnControlActivating", pfdc, Num(dwIDCtl));
    }

    static std::string Ptr(const void* p)
    {
        if (!p)
            return "null";
        char text[32];
        snprintf(text, sizeof text, "%p", p);
        return text;
    }

  private:
    static std::string Num(unsigned long value) { return std::to_string(value); }

    HRESULT Record(const char* callback, IUnknown* dialog, const std::string& args = {})
    {
        calls.push_back(std::string(callback) + "(" + args + ")");
        dialogs.push_back(dialog);
        if (journal_)
            journal_->push_back(name + ":" + callback);
        auto action = actions.find(callback);
        if (action != actions.end() && action->second)
        {
            // A copy: the action may rescript this sink.
            std::function<void(IUnknown*)> run = action->second;
            run(dialog);
        }
        auto result = results.find(callback);
        return result == results.end() ? S_OK : result->second;
    }

    std::vector<std::string>* journal_;
};

} // namespace orvtest
