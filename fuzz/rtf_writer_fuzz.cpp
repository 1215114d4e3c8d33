// The RTF writer on any lines: the document's groups are balanced, its body
// holds only what the writer means to write, and a reader decoding it (code
// page 936 bytes, \uN with its fallback skipped, \par, \tab, escapes) gets
// the lines back, each byte that is no UTF-8 read as U+FFFD.
//
// Input: the lines, separated by LF.
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/encoding.h"
#include "find/rtf_writer.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// The line as a reader should get it: valid UTF-8 kept, every other byte U+FFFD.
std::string Expected(std::string_view line) {
  std::string out;
  size_t at = 0;
  while (at < line.size()) {
    const auto lead = static_cast<unsigned char>(line[at]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (at + length <= line.size() && tallyscope::IsValidUtf8(line.substr(at, length))) {
      out.append(line.substr(at, length));
      at += length;
    } else {
      out += "\xEF\xBF\xBD";
      ++at;
    }
  }
  return out;
}

std::string Cp936ToUtf8(const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", "CP936");
  Check(cd != reinterpret_cast<iconv_t>(-1));
  std::string out(bytes.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* to = out.data();
  size_t outLeft = out.size();
  Check(iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1) && inLeft == 0);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  std::abort();
}

// Decodes the body (after the header's "\fsN ") into lines.
std::vector<std::string> DecodeBody(std::string_view body) {
  std::vector<std::string> lines;
  std::string line;
  std::string codeBytes;  // \'hh run, decoded together (double-byte characters)
  std::u16string units;   // \uN run, decoded together (surrogate pairs)
  const auto flush = [&] {
    if (!codeBytes.empty()) line += Cp936ToUtf8(codeBytes);
    codeBytes.clear();
    for (size_t k = 0; k < units.size(); ++k) {
      uint32_t cp = units[k];
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        Check(k + 1 < units.size() && units[k + 1] >= 0xDC00 && units[k + 1] <= 0xDFFF);
        cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++k] - 0xDC00);
      } else {
        Check(cp < 0xDC00 || cp > 0xDFFF);
      }
      AppendUtf8(line, cp);
    }
    units.clear();
  };
  size_t at = 0;
  while (at < body.size()) {
    const char c = body[at];
    Check(c != '{' && c != '}');  // no group in the body
    Check(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F);
    if (c != '\\') {
      flush();
      line += c;
      ++at;
    } else if (body.substr(at, 2) == "\\'") {
      if (!units.empty()) flush();
      codeBytes += char(Hex(body[at + 2]) * 16 + Hex(body[at + 3]));
      at += 4;
    } else if (body.substr(at, 2) == "\\u" && at + 2 < body.size() &&
               (body[at + 2] == '-' || (body[at + 2] >= '0' && body[at + 2] <= '9'))) {
      if (!codeBytes.empty()) flush();
      size_t end = at + 3;
      while (end < body.size() && body[end] >= '0' && body[end] <= '9') ++end;
      const int value = std::atoi(std::string(body.substr(at + 2, end - at - 2)).c_str());
      Check(value >= -32768 && value <= 32767);
      units += char16_t(static_cast<uint16_t>(static_cast<int16_t>(value)));
      Check(body.substr(end, 4) == "\\'3f");  // the fallback, skipped
      at = end + 4;
    } else if (body.substr(at, 5) == "\\tab ") {
      flush();
      line += '\t';
      at += 5;
    } else if (body.substr(at, 6) == "\\par\r\n") {
      flush();
      lines.push_back(line);
      line.clear();
      at += 6;
    } else {
      Check(at + 1 < body.size());
      const char escaped = body[at + 1];
      Check(escaped == '\\' || escaped == '{' || escaped == '}');
      flush();
      line += escaped;
      at += 2;
    }
  }
  flush();
  Check(line.empty());
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> lines;
  size_t at = 0;
  while (at <= input.size()) {
    size_t end = input.find('\n', at);
    if (end == std::string_view::npos) end = input.size();
    lines.push_back(input.substr(at, end - at));
    at = end + 1;
  }
  const std::string document = tallyscope::RtfDocument(lines);

  // Groups balance, counting only braces that are not escaped.
  int depth = 0;
  for (size_t k = 0; k < document.size(); ++k) {
    if (document[k] == '\\') {
      ++k;
      continue;
    }
    if (document[k] == '{') ++depth;
    if (document[k] == '}') --depth;
    Check(depth >= 0 && (depth > 0 || k + 3 >= document.size()));
  }
  Check(depth == 0);

  const std::string_view text = document;
  const size_t header = text.find("\\fs20 ");
  Check(header != std::string_view::npos);
  Check(text.ends_with("}\r\n"));
  const std::string_view body = text.substr(header + 6, text.size() - 3 - (header + 6));
  const std::vector<std::string> decoded = DecodeBody(body);
  Check(decoded.size() == lines.size());
  for (size_t k = 0; k < lines.size(); ++k) Check(decoded[k] == Expected(lines[k]));
  return 0;
}
