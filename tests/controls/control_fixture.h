// A dialog holding one control of every kind, a text form of its whole control set (so a test can
// tell whether a call changed anything), and the calls the tests run over that set.
#pragma once

#include "server/file_dialog.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvtest
{

// Owns the one reference of a white-box dialog.
class TestDialog
{
  public:
    explicit TestDialog(bool save = false) : dialog_(new orv::FileDialog(save)) {}
    TestDialog(const TestDialog&) = delete;
    TestDialog& operator=(const TestDialog&) = delete;
    ~TestDialog() { dialog_->Release(); }

    orv::FileDialog* operator->() const { return dialog_; }
    orv::FileDialog& operator*() const { return *dialog_; }
    IFileDialogCustomize* Customize() const { return static_cast<IFileDialogCustomize*>(dialog_); }
    const orv::ControlSet& Controls() const { return dialog_->Parts().controls; }

  private:
    orv::FileDialog* dialog_;
};

inline constexpr orv::ControlKind kAllKinds[] = {
    orv::ControlKind::CheckButton,  orv::ControlKind::ComboBox, orv::ControlKind::RadioButtonList,
    orv::ControlKind::PushButton,   orv::ControlKind::EditBox,  orv::ControlKind::Text,
    orv::ControlKind::Separator,    orv::ControlKind::Menu,     orv::ControlKind::VisualGroup,
    orv::ControlKind::OpenDropDown,
};

const char* KindName(orv::ControlKind kind);

// The id AddEveryKind gives the control of that kind: 100 plus its kind number.
DWORD IdOf(orv::ControlKind kind);
inline constexpr DWORD kUnknownId = 999;
inline constexpr DWORD kUnknownItem = 7;

// Group 108 holding check button 100 (label "check", checked 1), then ungrouped: combo box 101
// (items 1, 2, none selected), radio list 102 (items 1, 2, 1 selected), push button 103, edit box
// 104 (text "typed"), text 105, separator 106, menu 107 (items 1, 2), drop-down 109 (items 1, 2).
// No group is left open.
void AddEveryKind(IFileDialogCustomize* customize);

// An id that may be absent as the batch writes it: "-1" for none.
std::string IdText(const std::optional<DWORD>& id);

std::string Describe(const orv::CustomControl& control);
// Every record, then openGroup and controlsDirty.
std::string Describe(orv::FileDialog& dialog);

// An Add method or StartVisualGroup, run with the given id.
struct Adder
{
    const char* name;
    std::function<HRESULT(IFileDialogCustomize*, DWORD id)> add;
};
const std::vector<Adder>& Adders();

// A setter that succeeds on the AddEveryKind set and changes it, with the call a system dialog
// should receive for it.
struct SetterCall
{
    const char* name;
    std::function<HRESULT(IFileDialogCustomize*)> run;
    std::string passedOn;
};
const std::vector<SetterCall>& SetterCalls();

} // namespace orvtest
