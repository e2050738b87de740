// The console's line commands: one action per line, the first word naming it.
#include "picker.h"

#include <shobjidl.h>

#include <algorithm>
#include <sstream>

namespace reference
{
namespace
{

constexpr wchar_t kHelp[] = LR"(Commands:
  cancel, q          close the picker without a choice; Ctrl+D does so at once, in a Windows console
                     and in a Linux terminal alike
  <n>                open folder n, or select entry n and take its name
  up                 open the folder above
  cd <n|name|path>   open a folder
  place <n>          open place n
  sel <n> [<n>...]   select entries (several where the application allows it)
  name <text>        type into the name box ("a" "b" names several files)
  type <n>           choose file type n
  check <id> [on|off], pick <id> <item>, edit <id> <text>, button <id>
                     work the application's controls
  ok [<name>]        confirm the name box, or the selection when it is empty
  ls                 show the picker again (so does an empty line)
  help               this list
Keys: Ctrl+C ends the application too, in any console. In a Windows console Ctrl+Z then Enter ends the
input, which cancels; in a Linux terminal Ctrl+Z suspends the whole job, whose console reads nothing
more after fg.
)";

} // namespace

// Accepts plain digits only and leaves `value` untouched on failure. The cap of ten digits, the
// length of 4294967295, also keeps stoull from overflowing and throwing.
bool ReadNumber(const std::wstring& word, uint32_t& value)
{
    if (word.empty() || word.size() > 10 ||
        !std::all_of(word.begin(), word.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return false;
    uint64_t number = std::stoull(word);
    // Ten digits can still exceed 32 bits: 4294967296 is refused here instead of wrapping to 0.
    if (number > 0xFFFFFFFFu)
        return false;
    value = uint32_t(number);
    return true;
}

// A number within the list wins over a name, so with seven entries "7" is the seventh entry and
// not a folder called 7. With fewer entries it falls through and is joined to the current folder
// as a name.
std::wstring Picker::EntryPath(const std::wstring& word) const
{
    uint32_t number = 0;
    if (ReadNumber(word, number) && number >= 1 && number <= entries_.size())
        return entries_[number - 1].path;
    if (word == L"..")
        return ParentFolder(state_.folder);
    if (IsAbsolute(word) || word == kThisPc)
        return word;
    return JoinPath(state_.folder, word);
}

void Picker::HandleLine(const std::wstring& line)
{
    if (phase_ == Phase::Question)
    {
        // The phase and the stored answer are cleared before the call, so that a callback which
        // asks another question can set both again without this code overwriting them.
        phase_ = Phase::Open;
        std::function<void(bool)> then = std::move(answer_);
        size_t first = line.find_first_not_of(L' ');
        // Only the first character that is not a space counts: " yes" agrees, while an empty line
        // or anything else declines.
        then(first != std::wstring::npos && (line[first] == L'y' || line[first] == L'Y'));
        return;
    }
    std::wistringstream words(line);
    std::wstring command;
    words >> command;
    std::wstring rest;
    // The rest of the line stays whole beside its split form, so `cd My Files` keeps its blank.
    std::getline(words >> std::ws, rest);
    std::wistringstream arguments(rest);
    std::wstring first;
    arguments >> first;
    uint32_t number = 0;

    // A branch whose own test fails passes the line on: a bare `cd`, or `place 9` with three
    // places, ends at the unknown-command answer.
    if (command.empty() || command == L"ls")
        Render();
    else if (command == L"help")
        Out(kHelp);
    else if (ReadNumber(command, number))
    {
        if (number < 1 || number > entries_.size())
            Say(L"There is no entry " + command + L".");
        else if (entries_[number - 1].folder && !state_.Has(FOS_PICKFOLDERS))
            OpenFolder(entries_[number - 1].path);
        else
            Select({entries_[number - 1].path});
    }
    else if (command == L"up")
    {
        std::wstring parent = ParentFolder(state_.folder);
        if (parent.empty())
            Say(L"This is the top.");
        else
            OpenFolder(parent);
    }
    else if (command == L"cd" && !rest.empty())
        OpenFolder(EntryPath(rest));
    else if (command == L"place" && ReadNumber(first, number) && number >= 1 &&
             number <= state_.places.size())
        OpenFolder(state_.places[number - 1].path);
    else if (command == L"sel")
    {
        // The word is cleared before each read because >> leaves it unchanged once the stream is
        // at its end, and the loop would then never stop. `sel 2 5` gives two paths; a bare `sel`
        // hands Select an empty list.
        std::vector<std::wstring> paths;
        for (std::wstring word = first; !word.empty(); word.clear(), arguments >> word)
            paths.push_back(EntryPath(word));
        Select(paths);
    }
    else if (command == L"name")
        TypeName(rest);
    else if (command == L"type" && ReadNumber(first, number))
        ChooseType(number);
    else if ((command == L"check" || command == L"pick" || command == L"edit" || command == L"button") &&
             ReadNumber(first, number))
    {
        // The id is already consumed, so this is everything after it, blanks included. It is empty
        // for `check 5`, which WorkControl takes as a toggle.
        std::wstring value;
        std::getline(arguments >> std::ws, value);
        WorkControl(command, number, value);
    }
    else if (command == L"ok")
    {
        if (!rest.empty())
            TypeName(rest);
        std::vector<std::wstring> names = NamesInBox(state_.fileName);
        // The box's names come first and the selection serves only when there are none, the same
        // order WorkControl uses for an item of the Open drop-down.
        if (names.empty())
            names = state_.selection;
        Confirm(names);
    }
    else if (command == L"cancel" || command == L"q")
        Cancel();
    else
        Say(L"Unknown command; type help for the list.");
}

} // namespace reference
