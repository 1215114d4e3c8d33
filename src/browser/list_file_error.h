// The message of a list file that cannot be opened or read.
#pragma once

#include <string>
#include <string_view>

namespace tallyscope {

// "File not found" (ENOENT), "Invalid filename" (ENAMETOOLONG, ENOTDIR,
// EINVAL: a name no file can have, or a device or FIFO in the file's place),
// "Too many open files" (EMFILE, ENFILE), "File access denied" (EACCES,
// EPERM). A folder in the file's place, a loop of symbolic links and a line
// too long for any catalog (EISDIR, ELOOP, kLineTooLong) give
// "Cannot open file "<absolute path>". <reason>", since a bare code would not
// tell the user what is wrong; any other code "I/O error <code>".
std::string ListFileErrorText(std::string_view path, int errnum);

}  // namespace tallyscope
