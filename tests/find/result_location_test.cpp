// From a line of the find window's results to its folder and entry.
#include "find/result_location.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyscope {
namespace {

struct LocationCase {
  size_t line;
  const char* folder;  // nullptr: no place
  const char* entry;
};

TEST(LocateResultLineTest, FindsTheSectionAboveAndTheEntryName) {
  const std::vector<std::string> pane = {
      "typed by hand        1KB",              // 0: above every header
      "folder:D:\\Work",                        // 1
      "         notes 2024.txt        2KB",     // 2: a blank inside the name
      "         b.jpg            1.20GB\r",     // 3
      "folder:D:\\Work\\Albums",                // 4
      "",                                       // 5: an empty line
      "         a.jpg        2MB",              // 6
      "folderish",                              // 7: begins a section, names no folder
      "         c.jpg        2MB",              // 8
      "folder:",                                // 9
      "没有找到任何相关文件",                     // 10
  };
  const LocationCase cases[] = {
      {0, nullptr, nullptr},
      {1, "D:\\Work", ""},
      {2, "D:\\Work", "notes 2024.txt"},
      {3, "D:\\Work", "b.jpg"},
      {4, "D:\\Work\\Albums", ""},
      {5, nullptr, nullptr},
      {6, "D:\\Work\\Albums", "a.jpg"},
      {7, nullptr, nullptr},
      {8, nullptr, nullptr},
      {9, nullptr, nullptr},
      {10, nullptr, nullptr},
  };
  for (const LocationCase& c : cases) {
    SCOPED_TRACE(c.line);
    const auto location = LocateResultLine(c.line, [&](size_t k) {
      EXPECT_LE(k, c.line);  // never reads below the line
      return pane[k];
    });
    if (c.folder == nullptr) {
      EXPECT_FALSE(location.has_value());
      continue;
    }
    ASSERT_TRUE(location.has_value());
    EXPECT_EQ(location->folderPath, c.folder);
    EXPECT_EQ(location->entryName, c.entry);
  }
}

}  // namespace
}  // namespace tallyscope
