// Writing text as an RTF document: one font, one colour, one paragraph per
// line. What the find window saves when the user chooses a rich-text type.
//
// Every character outside printable ASCII is written as \uN (a signed 16-bit
// UTF-16 unit; surrogate pairs for characters beyond the BMP) followed by its
// bytes in the document's ANSI code page (936, GBK) as \'hh, so that readers
// with Unicode support read the exact character and older readers still get
// the GBK text. A character that GBK cannot hold falls back to '?'. '\', '{'
// and '}' are escaped; a tab becomes \tab.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tallyscope {

struct RtfStyle {
  std::string fontName = "宋体";  // UTF-8
  int charset = 134;              // GB2312
  // Character height in half-points. The pane's 13 pixels are 9.75 points at
  // 96 dpi, rounded up to 10 points.
  int halfPoints = 20;
  int red = 0;
  int green = 0;
  int blue = 255;
};

// Lines are UTF-8 without line-end characters; invalid sequences are written
// as U+FFFD.
std::string RtfDocument(const std::vector<std::string_view>& lines, const RtfStyle& style = {});

}  // namespace tallyscope
