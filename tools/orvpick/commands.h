// The commands; each takes the words after its name and returns the exit code.
#pragma once

#include "base/user_registry.h"

#include <string>
#include <string_view>
#include <vector>

namespace orvpick
{

using Arguments = std::vector<std::wstring>;

int Status(const Arguments& arguments);
int Register(const Arguments& arguments);
int Unregister(const Arguments& arguments);
int Enable(const Arguments& arguments);
int Disable(const Arguments& arguments);
int Exe(const Arguments& arguments);
int Program(const Arguments& arguments);
int Log(const Arguments& arguments);
int Folders(const Arguments& arguments);
int Forget(const Arguments& arguments);
int Reset(const Arguments& arguments);
int Try(const Arguments& arguments);
int Report(const Arguments& arguments);

// Why no program can have the file name, or an empty text when one can.
std::wstring ProgramNameFault(std::wstring_view name);

// The name as the library keys a program (lower case), or an empty text when the library reads no rule
// of that name.
std::wstring ProgramKeyOf(const std::wstring& name);

// The path made absolute against the current folder; empty when it cannot be.
std::wstring FullPath(const std::wstring& path);

using orv::kSettingsKey;

} // namespace orvpick
