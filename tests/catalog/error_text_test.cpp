/*
 * Tests the error texts. SystemErrorText is checked against strerror, the three message builders
 * quote a path or an item line, and WithFullStop adds a closing full stop only after some last
 * bytes.
 */
#include "catalog/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tallyscope {
namespace {

TEST(ErrorTextTest, SystemTextLosesTrailingBlanksControlsAndFullStops) {
  EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
  // For errno values 0 to 139, each text must be non-empty and end in a byte above a blank that is
  // not a full stop. It must also be a leading part of strerror's text, so for these values only a
  // tail is lost.
  for (int errnum = 0; errnum < 140; ++errnum) {
    const std::string text = SystemErrorText(errnum);
    ASSERT_FALSE(text.empty()) << errnum;
    const auto last = static_cast<unsigned char>(text.back());
    EXPECT_TRUE(last > 0x20 && last != '.') << errnum << ": " << text;
    EXPECT_EQ(std::string(std::strerror(errnum)).rfind(text, 0), 0u) << errnum;
  }
}

TEST(ErrorTextTest, MessagesQuoteThePathAndTheSystemText) {
  EXPECT_EQ(CannotOpenFileMessage("/cd/Work.KT", ENOENT),
            "Cannot open file \"/cd/Work.KT\". No such file or directory");
  EXPECT_EQ(CannotCreateFileMessage("/cd/Work.kl", EACCES),
            "Cannot create file \"/cd/Work.kl\". Permission denied");
  EXPECT_EQ(InvalidLevelMessage(3, "2004        1MB"),
            "Invalid level (3) for item \"2004        1MB\"");
  // A damaged file's overlong line is quoted in part.
  const std::string line(5000, 'n');
  // A 5000-byte line is quoted as its first 4096 bytes plus "..."; a line of exactly 4096 bytes is
  // quoted whole.
  EXPECT_EQ(InvalidLevelMessage(2, line), "Invalid level (2) for item \"" + line.substr(0, 4096) + "...\"");
  EXPECT_EQ(InvalidLevelMessage(2, line.substr(0, 4096)),
            "Invalid level (2) for item \"" + line.substr(0, 4096) + "\"");
}

// The stop is added only when the last byte is above 0x2E. A slash gets one; a quote, a closing
// parenthesis and an empty text do not.
TEST(ErrorTextTest, FullStopOnlyAfterBytesSortingAfterIt) {
  EXPECT_EQ(WithFullStop("Disk full"), "Disk full.");
  EXPECT_EQ(WithFullStop("path /"), "path /.");    // 0x2F
  EXPECT_EQ(WithFullStop("done."), "done.");       // 0x2E itself
  EXPECT_EQ(WithFullStop("item \"x\""), "item \"x\"");
  EXPECT_EQ(WithFullStop("(see above)"), "(see above)");
  EXPECT_EQ(WithFullStop("\xD7\xCA"), "\xD7\xCA.");  // a double-byte character
  EXPECT_EQ(WithFullStop(""), "");
}

}  // namespace
}  // namespace tallyscope
