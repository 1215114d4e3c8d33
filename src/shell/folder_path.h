// Finding the folder that a user's path names.
#pragma once

#include <string>

#include "shell/folder.h"

namespace tallyscope::shell {

// Opens the folder an absolute, plain path names ("/", "/a/b"), one component
// at a time from "/": each component takes the entry of exactly that name, or
// when there is none the first entry (in the directory's own order) whose
// name equals it without ASCII case. Links on the way are followed.
//
// Gives in `realPath` the path with the names as found, and in `fd` the open
// folder, or -1 when the folder was found but cannot be opened (the scan then
// reports that as it reports any folder it cannot read). Fails with the
// errno of a folder on the way that cannot be opened, or ENOENT when a
// component names nothing.
FolderStatus OpenFolderPath(const std::string& path, std::string& realPath, int& fd);

}  // namespace tallyscope::shell
