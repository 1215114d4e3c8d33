/*
 * Writes the per-user file-type registration, and decides whether it is needed.
 * RegisterTreeFileType first asks InstalledEntryNamesProgram whether a system-wide entry already
 * covers the running program, then whether the per-user entry's Exec value still matches it with
 * the package and icon present. Only when neither holds does it write the three files through
 * SaveSetting, run the two database updaters and rewrite mimeapps.list with
 * WithDefaultApplication. Every write failure becomes the same CatalogError through FailedToSet.
 */
#include "registration/file_type_registration.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "catalog/atomic_file_writer.h"
#include "catalog/error_text.h"
#include "catalog/file_bytes.h"
#include "registration/desktop_entry.h"
#include "registration/run_program.h"

namespace tallyscope {
namespace {

namespace fs = std::filesystem;

std::string ReadIfThere(const std::string& path) {
  std::string bytes;
  // Reads at most the first 1 << 20 bytes (1 MiB); a file that cannot be read counts as empty
  // text, so a missing entry or mimeapps.list is handled as blank.
  if (!TryReadFilePrefix(path, /*maxBytes=*/1 << 20, bytes)) return {};
  return bytes;
}

// The registration's only error text, whatever the cause.
[[noreturn]] void FailedToSet(const std::string& path) {
  throw CatalogError("Failed to set data for '" + path + "'");
}

void SaveSetting(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  // Errors creating the parent folders are not reported here; only a CatalogError from the write
  // is, as FailedToSet for this path.
  fs::create_directories(fs::path(path).parent_path(), ec);
  try {
    SaveBytesAtomically(path, bytes);
  } catch (const CatalogError&) {
    FailedToSet(path);
  }
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // An error while checking counts as absent.
  return fs::exists(path, ec);
}

// Blanks or tabs may stand before the key and before '='; a longer key that only starts with key,
// such as application/x-tallyscope-tree2=, fails because its next character isn't '='.
bool IsKeyLine(std::string_view line, std::string_view key) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  line.remove_prefix(i);
  if (!line.starts_with(key)) return false;
  line.remove_prefix(key.size());
  i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i < line.size() && line[i] == '=';
}

}  // namespace

bool InstalledEntryNamesProgram(const std::vector<std::string>& dataDirs,
                                const std::string& searchPath, const std::string& executablePath) {
  for (const std::string& dir : dataDirs) {
    const std::string entryPath = DesktopEntryPath(dir);
    if (!Exists(entryPath)) continue;
    // The desktop takes the first entry of this name; a later one is hidden.
    if (!Exists(MimePackagePath(dir))) return false;
    const std::string program = ExecProgramOf(ExecValueOf(ReadIfThere(entryPath)));
    // An entry whose Exec names no program cannot name ours.
    if (program.empty()) return false;
    std::string found;
    // A program with a slash is taken as a path as it is; a bare name is tried in each searchPath
    // folder in order, and the first executable candidate wins, with empty fields skipped.
    if (program.find('/') != std::string::npos) {
      found = program;
    } else {
      std::string_view path = searchPath;
      while (!path.empty() && found.empty()) {
        const size_t colon = path.find(':');
        const std::string folder(path.substr(0, colon));
        path.remove_prefix(colon == std::string_view::npos ? path.size() : colon + 1);
        if (folder.empty()) continue;
        const std::string candidate = folder + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) found = candidate;
      }
    }
    std::error_code ec;
    // Files are compared, not texts, so a link or another spelling of the same executable still
    // counts; a filesystem error gives false.
    return !found.empty() && fs::equivalent(found, executablePath, ec) && !ec;
  }
  // Reached when no data folder holds the entry, an empty list included.
  return false;
}

std::string CurrentExecutablePath() {
  std::error_code ec;
  fs::path path = fs::read_symlink("/proc/self/exe", ec);
  // Empty when the link cannot be read.
  return ec ? std::string() : path.string();
}

std::string MimePackagePath(const std::string& dataHome) {
  return dataHome + "/mime/packages/tallyscope.xml";
}

std::string DesktopEntryPath(const std::string& dataHome) {
  return dataHome + "/applications/" + std::string(kDesktopEntryName);
}

std::string IconPath(const std::string& dataHome, int iconSize) {
  const std::string size = std::to_string(iconSize);
  return dataHome + "/icons/hicolor/" + size + "x" + size + "/apps/" + std::string(kIconName) +
         ".png";
}

std::string WithDefaultApplication(const std::string& text) {
  const std::string key(kTreeFileMimeType);
  const std::string entry = key + "=" + std::string(kDesktopEntryName) + ";";

  std::vector<std::string> lines;
  size_t pos = 0;
  // A final newline ends the text rather than making an empty last line: "a\nb\n" gives two lines.
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }

  bool inGroup = false;
  bool groupFound = false;
  size_t insertAt = lines.size();  // after the group's last non-blank line
  bool done = false;
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    const std::string& line = lines[i];
    if (!line.empty() && line.front() == '[') {
      // Only the first [Default Applications] group is edited; the scan stops at the header after
      // it.
      if (inGroup) break;
      inGroup = line.starts_with("[Default Applications]");
      if (inGroup) {
        groupFound = true;
        insertAt = i + 1;
      }
      continue;
    }
    if (!inGroup) continue;
    if (IsKeyLine(line, key)) {
      // An existing line for the type is replaced whole, so any other applications it listed are
      // dropped.
      lines[i] = entry;
      done = true;
    } else if (!line.empty()) {
      // Blank lines are not counted, so a new line lands right after the group's last entry,
      // before a blank separating the next group.
      insertAt = i + 1;
    }
  }
  if (!done) {
    if (groupFound) {
      lines.insert(lines.begin() + static_cast<ptrdiff_t>(insertAt), entry);
    } else {
      // A missing group is appended after one blank line, unless the text is empty or already ends
      // with one.
      if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
      lines.emplace_back("[Default Applications]");
      lines.push_back(entry);
    }
  }

  std::string result;
  // Every line, the last included, ends with a newline.
  for (const std::string& line : lines) result += line + "\n";
  return result;
}

bool RegisterTreeFileType(const FileTypeRegistration& registration) {
  const std::string& dataHome = registration.dataHome;
  const std::string mimePath = MimePackagePath(dataHome);
  const std::string desktopPath = DesktopEntryPath(dataHome);
  const std::string iconPath = IconPath(dataHome, registration.iconSize);

  // An installed entry counts only while no per-user entry exists; once one has been written, it
  // is kept up to date instead.
  if (!Exists(desktopPath) &&
      InstalledEntryNamesProgram(registration.systemDataDirs, registration.searchPath,
                                 registration.executablePath)) {
    return false;
  }
  // A file lost after an interrupted first registration is written again
  // even though the mark stands.
  if (ExecValueOf(ReadIfThere(desktopPath)) == DesktopExecValue(registration.executablePath) &&
      Exists(mimePath) && Exists(iconPath)) {
    return false;
  }

  SaveSetting(mimePath, MimePackageText());
  SaveSetting(desktopPath, DesktopEntryText(registration.executablePath));
  SaveSetting(iconPath, registration.iconPng);

  // The registration's runProgram if set, otherwise RunProgram; the updaters' results are not
  // checked.
  const auto& run = registration.runProgram ? registration.runProgram : RunProgram;
  run({"update-mime-database", dataHome + "/mime"});
  run({"update-desktop-database", dataHome + "/applications"});

  // A mimeapps.list kept as a link (a dotfile manager's) stays a link.
  std::string mimeappsPath = registration.configHome + "/mimeapps.list";
  std::error_code ec;
  if (fs::is_symlink(mimeappsPath, ec)) {
    fs::path target = fs::weakly_canonical(mimeappsPath, ec);
    // If resolving the link fails, its own path is kept.
    if (!ec) mimeappsPath = target.string();
  }
  SaveSetting(mimeappsPath, WithDefaultApplication(ReadIfThere(mimeappsPath)));
  return true;
}

}  // namespace tallyscope
