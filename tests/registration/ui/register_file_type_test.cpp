/*
 * Runs RegisterTreeFileType with the per-user XDG folders pointed into a temporary directory and
 * checks three outcomes. A fresh registration writes a desktop entry whose Exec names this test
 * binary, a 256 by 256 icon and a mimeapps.list default. An installed entry that names the program
 * on PATH leaves the user folders unwritten. A failure reaches the callback as one error text.
 */
#include "registration/ui/register_file_type.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>
#include <filesystem>

#include "registration/desktop_entry.h"
#include "support/temp_dir.h"

namespace tallyscope::ui {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Sets an environment variable for one scope and puts the earlier value back when destroyed, so
// each test's changes stay inside it; only the name pointer is kept, so the name must outlive the
// object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name), old_(qgetenv(name)) {
    qputenv(name, QByteArray::fromStdString(value));
  }
  ~ScopedEnv() { qputenv(name_, old_); }

 private:
  const char* name_;
  QByteArray old_;
};

TEST(RegisterFileTypeTest, RegistersThisProgramWithASquareIconInTheUsersFolders) {
  TempDir dir;
  ScopedEnv data("XDG_DATA_HOME", dir / "data");
  ScopedEnv config("XDG_CONFIG_HOME", dir / "config");
  QStringList errors;
  RegisterTreeFileType([&](const QString& text) { errors << text; });
  EXPECT_TRUE(errors.isEmpty());

  const std::string entry = ReadFile(DesktopEntryPath(dir / "data"));
  EXPECT_EQ(ExecValueOf(entry), DesktopExecValue(CurrentExecutablePath()));
  const QImage icon(QString::fromStdString(IconPath(dir / "data", 256)));
  EXPECT_EQ(icon.size(), QSize(256, 256));
  EXPECT_NE(ReadFile(dir / "config/mimeapps.list").find("application/x-tallyscope-tree="),
            std::string::npos);
}

TEST(RegisterFileTypeTest, AnInstalledEntryNamingThisProgramLeavesTheUsersFoldersAlone) {
  TempDir dir;
  const std::string program = CurrentExecutablePath();
  // The bare program name, taken after the last slash, is what the installed entry names; putting
  // the binary's folder first on PATH lets that name resolve to this program.
  const std::string name = program.substr(program.rfind('/') + 1);
  std::string entry = InstalledDesktopEntryText(name);
  WriteFile(DesktopEntryPath(dir / "system"), entry);
  WriteFile(MimePackagePath(dir / "system"), MimePackageText());
  ScopedEnv dataDirs("XDG_DATA_DIRS", dir / "system");
  ScopedEnv path("PATH", program.substr(0, program.rfind('/')) + ":" + qgetenv("PATH").toStdString());
  ScopedEnv data("XDG_DATA_HOME", dir / "data");
  ScopedEnv config("XDG_CONFIG_HOME", dir / "config");
  QStringList errors;
  RegisterTreeFileType([&](const QString& text) { errors << text; });
  EXPECT_TRUE(errors.isEmpty());
  // Neither user folder existing shows that nothing was written, not even an empty directory.
  EXPECT_FALSE(std::filesystem::exists(dir / "data"));
  EXPECT_FALSE(std::filesystem::exists(dir / "config"));
}

TEST(RegisterFileTypeTest, AFailureReachesTheErrorBoxAndNothingIsThrown) {
  TempDir dir;
  // A plain file where XDG_DATA_HOME points makes creating folders under it fail, and the one
  // expected message names the MIME package path.
  WriteFile(dir / "data", "a file where the data folder should be");
  ScopedEnv data("XDG_DATA_HOME", dir / "data");
  ScopedEnv config("XDG_CONFIG_HOME", dir / "config");
  QStringList errors;
  RegisterTreeFileType([&](const QString& text) { errors << text; });
  EXPECT_EQ(errors, QStringList{QString::fromStdString("Failed to set data for '" +
                                                       MimePackagePath(dir / "data") + "'")});
}

}  // namespace
}  // namespace tallyscope::ui
