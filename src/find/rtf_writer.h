// Writing text as an RTF document: one font, one colour, one paragraph per
// line. What the find window saves when the user chooses a rich-text type.
//
// The document's code page is 936 (GBK). CJK ideographs U+4E00-U+9FA5, whose
// GBK bytes every reader maps alike, are written as those bytes (\'hh\'hh),
// so that even readers without Unicode support show the Chinese text. Every
// other character outside printable ASCII is written as \uN (a signed 16-bit
// UTF-16 unit; a surrogate pair beyond the BMP) with the fallback '?'.
// '\', '{' and '}' are escaped; a tab becomes \tab.
#pragma once

#include <memory>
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

// The same document written piece by piece, for texts too large to hold
// twice: the header on construction, then each line, then End(); Take()
// hands over what was written since the last Take().
class RtfWriter {
 public:
  explicit RtfWriter(const RtfStyle& style = {});
  ~RtfWriter();
  RtfWriter(const RtfWriter&) = delete;
  RtfWriter& operator=(const RtfWriter&) = delete;

  // A UTF-8 line without its line end; invalid sequences become U+FFFD.
  void Line(std::string_view utf8);
  void End();
  size_t pending() const { return out_.size(); }
  std::string Take();

 private:
  class Text;
  std::string out_;
  std::unique_ptr<Text> text_;
};

// Lines are UTF-8 without line-end characters; invalid sequences are written
// as U+FFFD.
std::string RtfDocument(const std::vector<std::string_view>& lines, const RtfStyle& style = {});

}  // namespace tallyscope
