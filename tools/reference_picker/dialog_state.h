// What the picker shows: the host's settings as the request and later updates give them, the custom
// controls of the last complete batch, and what the user has done with them so far.
#pragma once

#include "wire/codec.h"

#include <cstdint>
#include <string>
#include <vector>

namespace reference
{

struct FileType
{
    std::wstring name;
    std::wstring spec;
};

struct Place
{
    std::wstring path;
    bool bottom = false;
};

enum class ControlKind : int
{
    CheckButton = 0,
    ComboBox = 1,
    RadioButtonList = 2,
    PushButton = 3,
    EditBox = 4,
    Text = 5,
    Separator = 6,
    Menu = 7,
    VisualGroup = 8,
    OpenDropDown = 9,
};

// CDCONTROLSTATEF bits, for controls and items alike.
constexpr int32_t kEnabled = 1;
constexpr int32_t kVisible = 2;

struct ControlItem
{
    uint32_t id = 0;
    int32_t state = kEnabled | kVisible;
    std::wstring text;
};

struct Control
{
    uint32_t id = 0;
    ControlKind kind = ControlKind::Text;
    int32_t state = kEnabled | kVisible;
    std::wstring label;
    std::wstring text;
    bool checked = false;
    // Every 32-bit value is an id; "none" is the text -1 on the wire and these flags here.
    bool hasSelection = false;
    uint32_t selected = 0;
    bool grouped = false;
    uint32_t group = 0;
    bool prominent = false;
    std::vector<ControlItem> items;

    const ControlItem* FindItem(uint32_t itemId) const;
};

// The folder that lists the drives.
inline constexpr wchar_t kThisPc[] = L"::thispc";

struct DialogState
{
    bool save = false;
    std::wstring client;
    uint64_t owner = 0;
    uint32_t options = 0;
    std::wstring title;
    std::wstring okLabel;
    std::wstring cancelLabel;
    std::wstring nameLabel;
    std::wstring defaultExtension;
    std::vector<FileType> types;
    // One-based; 0 while there are no types.
    uint32_t typeIndex = 0;
    std::vector<Place> places;
    std::wstring navigationRoot;
    std::vector<Control> controls;

    // Shown and changed by the user as well as by the host.
    std::wstring folder;
    std::wstring fileName;
    std::vector<std::wstring> selection;

    bool Has(uint32_t flag) const { return (options & flag) != 0; }
    const FileType* SelectedType() const;
    // The index "ok" carries: within 1..n, or 0 when there are no types.
    uint32_t TypeIndexForOk() const;
    Control* FindControl(uint32_t id);
    // The visual group that holds `control`, if any.
    const Control* GroupOf(const Control& control) const;
};

// What a message from the library changed, for the picker to react on.
enum class Update
{
    Ignored,
    Setting,
    Title,
    Folder,
    FileName,
    Type,
    Controls,
    Go,
    Close,
    OverwriteReply,
    OkRefused,
};

// Applies one message of the request, a live update, a control batch or a reply. A batch takes
// effect at its "ctldone", all at once.
class MessageApplier
{
  public:
    Update Apply(DialogState& state, const orv::PickerMessage& message);
    // The answer word of the last "reply overwrite".
    const std::string& overwriteAnswer() const { return overwriteAnswer_; }
    // The reason word of the last "reply ok refuse"; empty from a library that sends none.
    const std::string& okRefusal() const { return okRefusal_; }

  private:
    std::vector<Control> batch_;
    bool inBatch_ = false;
    std::string overwriteAnswer_;
    std::string okRefusal_;
};

} // namespace reference
