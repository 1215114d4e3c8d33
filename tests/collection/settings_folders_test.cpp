// Where the collection keeps its folders and its indexes: the XDG folders,
// found the same way as the rest of the program finds them.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "collection/collection_folders.h"
#include "collection/name_index.h"

namespace tallyscope {
namespace {

// Sets or unsets a variable for the test's length.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SettingsFoldersTest, XdgVariablesThenHomeThenThePasswordDatabase) {
  const passwd* entry = getpwuid(getuid());
  if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] == '\0') {
    GTEST_SKIP() << "no home folder in the password database";
  }
  const std::string own = entry->pw_dir;
  ScopedVariable cache("XDG_CACHE_HOME", "/x/cache");
  ScopedVariable config("XDG_CONFIG_HOME", "relative/config");  // ignored
  ScopedVariable home("HOME", "/h");
  EXPECT_EQ(DefaultCacheDir(), "/x/cache/tallyscope");
  EXPECT_EQ(DefaultCollectionFoldersFile(), "/h/.config/tallyscope/collection-folders");

  ScopedVariable noCache("XDG_CACHE_HOME", nullptr);
  ScopedVariable noHome("HOME", nullptr);
  EXPECT_EQ(DefaultCacheDir(), own + "/.cache/tallyscope");
  EXPECT_EQ(DefaultCollectionFoldersFile(), own + "/.config/tallyscope/collection-folders");
}

}  // namespace
}  // namespace tallyscope
