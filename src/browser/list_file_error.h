// The message of a list file that cannot be opened or read.
#pragma once

#include <string>

namespace tallyscope {

// "File not found" (ENOENT), "Invalid filename" (ENAMETOOLONG, ENOTDIR,
// EINVAL: a name no file can have, or a device or FIFO in the file's place), "Too many open files" (EMFILE, ENFILE),
// "File access denied" (EACCES, EPERM), else "I/O error <errno>".
std::string ListFileErrorText(int errnum);

}  // namespace tallyscope
