#include "shell/zip_names.h"

#include <iconv.h>

#include <cerrno>

#include "catalog/encoding.h"

namespace tallyscope::shell {

bool DecodeStrictly(std::string_view bytes, const char* fromCode, std::string& utf8) {
  iconv_t cd = ::iconv_open("UTF-8", fromCode);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string output(bytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* out = output.data();
  size_t outLeft = output.size();
  bool ok = ::iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
  // Flush any shift state; a sequence cut off at the end fails above.
  if (ok) ok = ::iconv(cd, nullptr, nullptr, &out, &outLeft) != static_cast<size_t>(-1);
  ::iconv_close(cd);
  if (!ok) return false;
  output.resize(output.size() - outLeft);
  utf8 = std::move(output);
  return true;
}

std::string ZipNameToUtf8(std::string_view raw) {
  if (IsValidUtf8(raw)) return std::string(raw);
  std::string utf8;
  if (DecodeStrictly(raw, "GB18030", utf8)) return utf8;
  if (DecodeStrictly(raw, "CP437", utf8)) return utf8;
  // CP437 maps every byte; this is only reached without iconv's tables.
  std::string ascii(raw);
  for (char& c : ascii) {
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  }
  return ascii;
}

}  // namespace tallyscope::shell
