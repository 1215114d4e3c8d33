// The texts of the desktop's file-type registration: the shared MIME
// database package for tree files and the desktop entry that opens them.
//
// Only the upper-case glob "*.KT" is claimed, case-sensitively: the shared
// MIME database gives lower-case "*.kt" to Kotlin source files, and claiming
// it would make every Kotlin file open in this program.
#pragma once

#include <string>
#include <string_view>

namespace tallyscope {

inline constexpr std::string_view kTreeFileMimeType = "application/x-tallyscope-tree";
inline constexpr std::string_view kDesktopEntryName = "tallyscope.desktop";
inline constexpr std::string_view kIconName = "tallyscope";

// One argument of a desktop entry's Exec value: in double quotes, with '"',
// '`', '$' and '\' escaped for the quoting, then every '\' escaped again for
// the value's string type, and '%' doubled so that it stays a literal
// percent. Newlines, tabs and carriage returns become \n, \t, \r.
std::string QuoteExecArgument(std::string_view argument);

// The Exec value: the quoted executable, a blank and %f.
std::string DesktopExecValue(std::string_view executablePath);

// The value of the first "Exec=" key of the [Desktop Entry] group, or ""
// when there is none.
std::string ExecValueOf(std::string_view desktopEntryText);

// The first argument of an Exec value (the program), with the value's
// escapes and the argument's quoting undone; "" when there is none.
std::string ExecProgramOf(std::string_view execValue);

std::string MimePackageText();
// The per-user entry, naming the running executable by its full path.
std::string DesktopEntryText(std::string_view executablePath);
// The entry a package installs for every user: the program is looked up in
// PATH, so the entry holds wherever the package's prefix is.
std::string InstalledDesktopEntryText(std::string_view programName);

}  // namespace tallyscope
