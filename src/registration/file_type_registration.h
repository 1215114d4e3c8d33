// Making tree files open in this program by double-click, in the user's own
// data folder, never system-wide: a shared MIME database package, a desktop
// entry, the program's icon, then the databases are updated and the program
// becomes the type's default application.
//
// The desktop entry's Exec value is the mark: when it names the running
// executable byte for byte (letter case included) and the other two files
// are there, nothing is written and nothing is run. A moved or renamed
// executable therefore rewrites everything at the next start.
//
// An installed package already does the job for every user: when the
// system-wide desktop entry that the desktop would use names the running
// program, its MIME package lies beside it, and no per-user entry shadows it,
// nothing is written either, so that an installed program leaves the user's
// folders alone.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "catalog/xdg_folders.h"

namespace tallyscope {

struct FileTypeRegistration {
  std::string executablePath;  // full path of the running program
  std::string iconPng;         // the program icon, a square PNG
  int iconSize = 256;          // its width in pixels: icons/hicolor/<n>x<n>/apps
  std::string dataHome;        // $XDG_DATA_HOME or ~/.local/share
  std::string configHome;      // $XDG_CONFIG_HOME or ~/.config (mimeapps.list)
  // The system data folders in the desktop's order ($XDG_DATA_DIRS) and the
  // program search path ($PATH) for an installed entry's Exec; with no
  // folders, installed entries are not looked for.
  std::vector<std::string> systemDataDirs;
  std::string searchPath;
  // Runs a helper program (update-mime-database, update-desktop-database);
  // RunProgram unless replaced.
  std::function<bool(const std::vector<std::string>&)> runProgram;
};

// The running program's file (/proc/self/exe).
std::string CurrentExecutablePath();

// Where the three files go.
std::string MimePackagePath(const std::string& dataHome);
std::string DesktopEntryPath(const std::string& dataHome);
std::string IconPath(const std::string& dataHome, int iconSize);

// True when the first of the data folders holding applications/tallyscope.desktop
// also holds the MIME package and the entry's Exec names the executable
// (the same file, found through searchPath when the entry gives a bare name).
bool InstalledEntryNamesProgram(const std::vector<std::string>& dataDirs,
                                const std::string& searchPath, const std::string& executablePath);

// Returns true when it wrote, false when the mark was in place or the
// installed entry names the program. Throws
// CatalogError("Failed to set data for '<file>'") naming the first file that
// could not be written; the files written before it stay, nothing after it
// is written or run.
bool RegisterTreeFileType(const FileTypeRegistration& registration);

// Sets "<mime type>=<desktop entry>;" in the [Default Applications] group of
// the mimeapps.list text, keeping every other line.
std::string WithDefaultApplication(const std::string& mimeappsText);

}  // namespace tallyscope
