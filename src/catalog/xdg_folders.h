// The user's folders as the XDG base-directory rules name them: where the
// program keeps its settings, its caches and the desktop's file-type data.
#pragma once

#include <string>
#include <vector>

namespace tallyscope {

// $HOME; without it (a service, `env -i`) the password database's home
// folder; "/" when neither is known.
std::string HomeFolder();

// The base folders from the environment, with their documented defaults
// below the home folder. Relative values are ignored, as the XDG rules say.
std::string XdgDataHome();    // $XDG_DATA_HOME or ~/.local/share
std::string XdgConfigHome();  // $XDG_CONFIG_HOME or ~/.config
std::string XdgCacheHome();   // $XDG_CACHE_HOME or ~/.cache

// $XDG_DATA_DIRS, absolute entries only; "/usr/local/share:/usr/share" when
// it is unset or empty.
std::vector<std::string> XdgDataDirs();

}  // namespace tallyscope
