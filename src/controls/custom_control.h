// The host's custom controls and their items. Kind numbers travel on the wire.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv
{

enum class ControlKind : uint32_t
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

inline constexpr DWORD kEnabledVisible = 3;

struct ControlItem
{
    DWORD id = 0;
    std::wstring text;
    DWORD state = kEnabledVisible;
};

struct CustomControl
{
    DWORD id = 0;
    ControlKind kind = ControlKind::CheckButton;
    std::wstring label;
    std::wstring text;
    DWORD state = kEnabledVisible;
    BOOL checkState = 0;
    // Every DWORD is a valid item and group id, so "none" is kept apart from the id.
    std::optional<DWORD> selectedItem;
    // The enclosing visual group; none for ungrouped controls and for a visual group itself.
    std::optional<DWORD> group;
    uint8_t prominent = 0;
    std::vector<ControlItem> items;
};

} // namespace orv
