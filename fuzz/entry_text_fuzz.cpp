// SplitEntryText and LastBlankPos against the definitions, and the path rules'
// invariants, on any bytes and every flavour.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "catalog/entry_text.h"
#include "catalog/text_rules.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The definition: add up the positions of successive first occurrences, each
// search starting one byte after the previous occurrence's first byte.
size_t LastBlankPosByDefinition(std::string_view needle, std::string_view text) {
  // An empty needle returns 0 at once; otherwise find would match at 0 on every pass, even on an
  // empty remainder, and the loop would never end.
  if (needle.empty()) return 0;
  size_t sum = 0;
  for (;;) {
    const size_t at = text.find(needle);
    if (at == std::string_view::npos) return sum;
    // Each search restarts one byte past a match's start, so overlapping matches count too. The
    // sum is one plus the start of the last match: "a" in "xaba" adds 2, then 2 in "ba", giving 4.
    sum += at + 1;
    text.remove_prefix(at + 1);
  }
}

bool IsTrimmed(std::string_view s) {
  // Bytes are compared unsigned, so bytes from 0x80 up count as non-blank, while the blank and
  // control bytes count as blank.
  return s.empty() || (static_cast<unsigned char>(s.front()) > 0x20 &&
                       static_cast<unsigned char>(s.back()) > 0x20);
}

bool IsSuffix(std::string_view part, std::string_view whole) { return whole.ends_with(part); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tallyscope;
  // Empty input has no control byte to read.
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first byte picks a needle length for LastBlankPos and the flavour.
  const unsigned control = static_cast<unsigned char>(input[0]);
  const std::string_view text = input.substr(1);

  // control % 4 gives a length of 0 to 3, clamped to the text, so the empty needle is tried too.
  const size_t needleLength = std::min<size_t>(control % 4, text.size());
  const std::string_view needle = text.substr(0, needleLength);
  Check(LastBlankPos(needle, text) == LastBlankPosByDefinition(needle, text));
  Check(LastBlankPos(" ", text) == LastBlankPosByDefinition(" ", text));

  const EntryParts parts = SplitEntryText(text);
  Check(IsTrimmed(parts.name) && IsTrimmed(parts.sizeText));
  Check(parts.sizeText.find(' ') == std::string_view::npos);
  const std::string_view trimmed = Trim(text);
  Check(trimmed.starts_with(parts.name) && trimmed.ends_with(parts.sizeText));
  // The name is empty exactly when the trimmed text has no blank, or only blanks come before its
  // last blank; "12" gives an empty name.
  Check(parts.name.empty() == (trimmed.find(' ') == std::string_view::npos ||
                               Trim(trimmed.substr(0, trimmed.rfind(' '))).empty()));

  // Bits 0x10 and 0x20 choose the flavour, apart from the two low bits that set the needle length.
  const CatalogFlavour flavour{control & 0x10 ? PathFlavour::Posix : PathFlavour::Windows,
                               control & 0x20 ? TextEncoding::Gb18030 : TextEncoding::Utf8};
  const std::string_view last = LastComponent(text, flavour);
  Check(IsSuffix(last, text));
  const size_t separator = LastSeparatorPos(text, flavour);
  Check(separator == std::string_view::npos ? last.size() == text.size()
                                            : last.size() == text.size() - separator - 1);
  const std::string_view extension = Extension(text, flavour);
  Check(IsSuffix(extension, last));
  Check(extension.empty() || extension.front() == '.');
  const std::string changed = ChangeExtension(text, ".kl", flavour);
  Check(Extension(changed, flavour) == ".kl");
  // ".kl" is three bytes, so "a.txt", whose extension is ".txt", must become "a.kl", keeping
  // everything before the old extension.
  Check(changed.substr(0, changed.size() - 3) == text.substr(0, text.size() - extension.size()));
  const std::string collapsed = CollapseFirstDoubleSeparator(std::string(text), flavour);
  // Collapsing may drop at most one byte and never adds any.
  Check(collapsed.size() == text.size() || collapsed.size() + 1 == text.size());
  Check(LowerAscii(text).size() == text.size());
  Check(EqualsIgnoreAsciiCase(LowerAscii(text), text));
  return 0;
}
