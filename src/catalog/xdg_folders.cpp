/*
 * Computes the XDG base folders from the environment, falling back to folders below the home
 * folder. The home folder comes from $HOME, then the password database, then "/".
 */
#include "catalog/xdg_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace tallyscope {
namespace {

std::string XdgFolder(const char* variable, const char* defaultBelowHome) {
  const char* value = std::getenv(variable);
  // Only an absolute value is used; a relative or empty one falls back to the default.
  if (value != nullptr && value[0] == '/') return value;
  std::string home = HomeFolder();
  // Drops one trailing slash, so a home of "/" gives "/.config", not "//.config".
  if (home.ends_with('/')) home.pop_back();
  return home + defaultBelowHome;
}

}  // namespace

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr &&
                                                 entry->pw_dir[0] != '\0') {
    return entry->pw_dir;
  }
  return "/";
}

std::string XdgDataHome() { return XdgFolder("XDG_DATA_HOME", "/.local/share"); }
std::string XdgConfigHome() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }
std::string XdgCacheHome() { return XdgFolder("XDG_CACHE_HOME", "/.cache"); }

std::vector<std::string> XdgDataDirs() {
  const char* value = std::getenv("XDG_DATA_DIRS");
  std::string_view list = value != nullptr && value[0] != '\0' ? value : "/usr/local/share:/usr/share";
  std::vector<std::string> dirs;
  while (!list.empty()) {
    const size_t colon = list.find(':');
    const std::string_view dir = list.substr(0, colon);
    // Empty entries (from "::" or a trailing colon) and relative ones are dropped.
    if (dir.starts_with('/')) dirs.emplace_back(dir);
    // Without a further colon, the last entry is consumed whole, which ends the loop.
    list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
  }
  return dirs;
}

}  // namespace tallyscope
