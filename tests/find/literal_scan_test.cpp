// The vector scanner against a byte-by-byte reference: every start position,
// literals whose probe bytes fall anywhere in them, texts ending at every
// offset of the 16-byte blocks, folded and exact, with and without headers.
#include "find/literal_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tallyscope {
namespace {

bool Agrees(std::string_view text, size_t at, std::string_view literal, bool fold) {
  if (at + literal.size() > text.size()) return false;
  for (size_t k = 0; k < literal.size(); ++k) {
    const char byte = fold ? FoldAscii(text[at + k]) : text[at + k];
    if (byte != literal[k]) return false;
  }
  return true;
}

size_t Reference(std::string_view text, size_t from, std::string_view literal, bool fold,
                 bool headers) {
  for (size_t at = from; at < text.size(); ++at) {
    if (Agrees(text, at, literal, fold)) return at;
    const bool lineStart = at == from || text[at - 1] == '\r' || text[at - 1] == '\n';
    if (headers && lineStart && text.substr(at).starts_with("folder")) return at;
  }
  return text.size();
}

template <bool kFold>
void CheckEveryStart(std::string_view text, std::string_view literal) {
  const LiteralScanner<kFold> scanner(literal);
  for (size_t from = 0; from <= text.size(); ++from) {
    ASSERT_EQ(scanner.template Next<false>(text, from), Reference(text, from, literal, kFold, false))
        << "literal '" << literal << "' from " << from << " in '" << text << "'";
    ASSERT_EQ(scanner.template Next<true>(text, from), Reference(text, from, literal, kFold, true))
        << "literal '" << literal << "' from " << from << " with headers in '" << text << "'";
  }
}

TEST(LiteralScanTest, FindsWhatAByteLoopFindsAtEveryBlockEdge) {
  // Literals with rare and common bytes at either end, in the middle, or
  // not at all, so that the probes sit at every kind of place.
  const std::vector<std::string> literals = {"j",   "e",     "jpg",  "k_",    "holiday", "xq",
                                             "a.z", "qzzzq", "img_", "12345", "\xE5\x9B\xBE", "folder"};
  std::mt19937 random(7);
  const std::string alphabet = "abcjkqxzJKQXZHOLIDAYholiday_.-12345 \r\n\xE5\x9B\xBE";
  for (const std::string& literal : literals) {
    for (size_t length : {0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 70}) {
      std::string text;
      for (size_t k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
      // The literal (upper-cased half the time) at a block edge, and a
      // header line now and then.
      if (length > literal.size() + 1) {
        std::string placed = literal;
        if (random() % 2 == 0) {
          for (char& byte : placed) byte = byte >= 'a' && byte <= 'z' ? char(byte - 32) : byte;
        }
        text.replace(length - literal.size() - random() % 2, literal.size(), placed);
      }
      if (length > 40) text.replace(random() % 24, 8, "\nfolder:");
      CheckEveryStart<true>(text, literal);
      CheckEveryStart<false>(text, literal);
    }
  }
}

TEST(LiteralScanTest, VisitsHeaderLinesAndLinesWithTheLiteralOnly) {
  const std::string text =
      "folder:/a\r\n         one.jpg  1KB\r\n         two.png  1KB\r\n"
      "folder:/b\n         THREE.JPG  1KB\r         four  1KB\r\n         jpg";
  const LiteralScanner<true> scanner("jpg");
  std::vector<std::string> seen;
  ForEachHeaderOrLiteralLine(text, scanner, [&](std::string_view line, size_t at) {
    EXPECT_EQ(text.substr(at, line.size()), line);
    seen.emplace_back(line);
    return true;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"folder:/a", "         one.jpg  1KB", "folder:/b",
                                            "         THREE.JPG  1KB", "         jpg"}));
}

}  // namespace
}  // namespace tallyscope
