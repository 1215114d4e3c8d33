#include "find/rtf_writer.h"

#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

namespace tallyscope {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[pos], advancing pos; invalid or truncated
// sequences give U+FFFD and consume one byte.
char32_t NextCodePoint(std::string_view text, size_t& pos) {
  const auto c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) {
    ++pos;
    return c;
  }
  size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // C0 and C1 would only start overlong two-byte forms, and F5 and above would start values past
  // U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2, value = c & 0x1F, minimum = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3, value = c & 0x0F, minimum = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4, value = c & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  // A sequence cut off by the end of the text.
  if (pos + length > text.size()) {
    ++pos;
    return kReplacement;
  }
  for (size_t k = 1; k < length; ++k) {
    const auto t = static_cast<unsigned char>(text[pos + k]);
    if ((t & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    value = (value << 6) | (t & 0x3F);
  }
  // Rejects overlong forms and surrogates: E0 80 80 decodes to 0, below 0x800, and gives U+FFFD.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += length;
  return value;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendHexByte(std::string& out, unsigned char byte) {
  char buffer[8];
  // Byte 0x0a becomes \'0a; the buffer holds its four characters and the NUL.
  std::snprintf(buffer, sizeof buffer, "\\'%02x", byte);
  out += buffer;
}

// One code point to GBK bytes; empty when GBK has no such character.
class GbkEncoder {
 public:
  // iconv_open returns (iconv_t)-1 on failure; Valid tests for it and Encode then gives nothing.
  GbkEncoder() : cd_(iconv_open("GBK", "UTF-8")) {}
  ~GbkEncoder() {
    if (Valid()) iconv_close(cd_);
  }
  GbkEncoder(const GbkEncoder&) = delete;
  GbkEncoder& operator=(const GbkEncoder&) = delete;

  std::string Encode(char32_t cp) {
    if (!Valid()) return {};
    std::string utf8;
    AppendUtf8(utf8, cp);
    char output[8];
    char* in = utf8.data();
    size_t inLeft = utf8.size();
    char* out = output;
    size_t outLeft = sizeof output;
    // Resets the conversion state, so an earlier failed call cannot affect this one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // Input left over means the character was not converted whole; a GBK character takes at most
    // two bytes of the eight.
    if (iconv(cd_, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
      return {};
    }
    return std::string(output, out);
  }

 private:
  bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t cd_;
};

class RtfText {
 public:
  explicit RtfText(std::string& out) : out_(out) {}

  // Text of a paragraph or of the font table.
  void Append(std::string_view utf8) {
    size_t pos = 0;
    while (pos < utf8.size()) {
      const char32_t cp = NextCodePoint(utf8, pos);
      // The three characters RTF gives meaning to are escaped with a backslash.
      if (cp == '\\' || cp == '{' || cp == '}') {
        out_ += '\\';
        out_ += static_cast<char>(cp);
      } else if (cp == '\t') {
        out_ += "\\tab ";
      } else if (cp >= 0x20 && cp < 0x7F) {
        out_ += static_cast<char>(cp);
      } else if (cp < 0x20 || cp == 0x7F) {
        // Control bytes as hex: CR becomes \'0d. U+FFFD from bad input goes on to AppendUnicode.
        AppendHexByte(out_, static_cast<unsigned char>(cp));
      } else {
        AppendUnicode(cp);
      }
    }
  }

  // Font names are written as code-page bytes only, as readers expect.
  void AppendAnsi(std::string_view utf8) {
    size_t pos = 0;
    while (pos < utf8.size()) {
      const char32_t cp = NextCodePoint(utf8, pos);
      // A semicolon ends a name in the font table, so it is escaped as a byte too; a character GBK
      // lacks becomes \'3f.
      if (cp >= 0x20 && cp < 0x7F && cp != '\\' && cp != '{' && cp != '}' && cp != ';') {
        out_ += static_cast<char>(cp);
        continue;
      }
      std::string bytes = cp < 0x80 ? std::string(1, static_cast<char>(cp)) : gbk_.Encode(cp);
      if (bytes.empty()) bytes = "?";
      for (const char b : bytes) AppendHexByte(out_, static_cast<unsigned char>(b));
    }
  }

 private:
  void AppendUnicode(char32_t cp) {
    if (cp >= 0x4E00 && cp <= 0x9FA5) {
      const std::string bytes = gbk_.Encode(cp);
      if (bytes.size() == 2) {
        for (const char b : bytes) AppendHexByte(out_, static_cast<unsigned char>(b));
        return;
      }
    }
    if (cp >= 0x10000) {
      // Split into a UTF-16 surrogate pair: U+1F600 gives v = 0xF600, then 0xD83D and 0xDE00.
      const char32_t v = cp - 0x10000;
      AppendUnit(static_cast<char16_t>(0xD800 + (v >> 10)));
      AppendUnit(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      AppendUnit(static_cast<char16_t>(cp));
    }
  }

  // With the document's \uc1, readers that know \u skip the fallback '?',
  // written as a control symbol so that no reader mistakes the letters after
  // it for part of the fallback.
  void AppendUnit(char16_t unit) {
    out_ += "\\u" + std::to_string(static_cast<int16_t>(unit)) + "\\'3f";
  }

  std::string& out_;
  GbkEncoder gbk_;
};

}  // namespace

class RtfWriter::Text : public RtfText {
 public:
  explicit Text(std::string& out) : RtfText(out) {}
};

RtfWriter::RtfWriter(const RtfStyle& style) : text_(std::make_unique<Text>(out_)) {
  // \ansicpg936 names the code page that the GBK byte escapes are read in; \deff0 makes font 0 the
  // default.
  out_ += "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052";
  out_ += "{\\fonttbl{\\f0\\fnil\\fcharset" + std::to_string(style.charset) + ' ';
  text_->AppendAnsi(style.fontName);
  out_ += ";}}\r\n";
  out_ += "{\\colortbl ;\\red" + std::to_string(style.red) + "\\green" +
          std::to_string(style.green) + "\\blue" + std::to_string(style.blue) + ";}\r\n";
  out_ += "\\viewkind4\\uc1\\pard\\cf1\\lang2052\\f0\\fs" + std::to_string(style.halfPoints) + ' ';
}

RtfWriter::~RtfWriter() = default;

void RtfWriter::Line(std::string_view utf8) {
  text_->Append(utf8);
  // Each line is its own paragraph; readers ignore the CR LF, which only splits the file into
  // lines.
  out_ += "\\par\r\n";
}

void RtfWriter::End() { out_ += "}\r\n"; }

// Leaves out_ empty, so the next Take returns only later bytes; call End before the last Take.
std::string RtfWriter::Take() { return std::exchange(out_, std::string()); }

// The whole document at once, for lines already in UTF-8.
std::string RtfDocument(const std::vector<std::string_view>& lines, const RtfStyle& style) {
  RtfWriter writer(style);
  for (const auto line : lines) writer.Line(line);
  writer.End();
  return writer.Take();
}

}  // namespace tallyscope
