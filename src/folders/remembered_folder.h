// What a successful pick leaves behind.
#pragma once

#include "dialog/dialog_settings.h"
#include "text/path_list.h"

#include <cstddef>

namespace orv
{

inline constexpr size_t kRecentDocumentsAdded = 16;

// After a run that ended with S_OK: remembers the folder, changes the current directory when the
// options allow it, adds the first kRecentDocumentsAdded results to the recent documents.
void RememberPickedFolder(const DialogSettings& settings, const PathList& resultPaths);

} // namespace orv
