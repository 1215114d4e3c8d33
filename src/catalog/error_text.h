// Error texts that reach the user, and the error type that carries them:
// every message that names a file or a failure is made here.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tallyscope {

// An error whose message is shown to the user as it stands (the window adds
// the full stop of the standard error box).
class CatalogError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// strerror(errnum) without trailing blanks, control characters and full stops.
std::string SystemErrorText(int errnum);

// Cannot open file "<path>". <system text>
std::string CannotOpenFileMessage(std::string_view path, int errnum);
// Cannot create file "<path>". <system text>
std::string CannotCreateFileMessage(std::string_view path, int errnum);
// Cannot create file "<path>". <what is there>: a save refused because the
// target is no regular file (st_mode's type bits): "Is a directory", "It is a
// pipe (FIFO), not a file", "It is a socket, not a file", and "It is a device,
// not a file" for anything else.
std::string NotAFileToReplaceMessage(std::string_view path, unsigned mode);
// Cannot create file "<list file>". The tree file has the list file's name:
// a tree file named so that its list file would be saved over it.
std::string ListFileNamedAsTreeFileMessage(std::string_view listFile);
// Invalid level (<level>) for item "<text>"; a text longer than 4096 bytes
// (only a damaged file has one) is cut there and ends in "...".
std::string InvalidLevelMessage(int level, std::string_view text);

// The reason part of an error text: "Invalid filename" for EINVAL, the
// damaged-file text for kLineTooLong, else the system's text (trailing
// blanks, control characters and full stops removed).
std::string CatalogFileErrorText(int error);

// Cannot open file "<absolute path>". <reason>
std::string CatalogFileErrorMessage(std::string_view path, int error);

// Cannot read file "<absolute path>". <reason>: a file that failed after it
// was opened.
std::string CannotReadFileMessage(std::string_view path, int error);

// The path made absolute against the current folder, "." components left
// out; for messages, which name a file by its full path. Links are not
// resolved, so the name stays the one the user gave.
std::string AbsolutePath(std::string_view path);

// The message of a list file that cannot be opened or read, as the
// browser shows it: "File not found" (ENOENT), "Invalid filename" (ENAMETOOLONG, ENOTDIR,
// EINVAL: a name no file can have, or a device or FIFO in the file's place),
// "Too many open files" (EMFILE, ENFILE), "File access denied" (EACCES,
// EPERM). A folder in the file's place, a loop of symbolic links and a line
// too long for any catalog (EISDIR, ELOOP, kLineTooLong) give
// "Cannot open file "<absolute path>". <reason>", since a bare code would not
// tell the user what is wrong; any other code "I/O error <code>".
std::string ListFileErrorText(std::string_view path, int errnum);

// The standard error box's rule: a full stop is appended when the last byte
// sorts after '.' (0x2E); a text ending in a quote or a full stop stays.
std::string WithFullStop(std::string_view message);

}  // namespace tallyscope
