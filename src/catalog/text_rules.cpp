/*
 * Cuts catalog paths apart byte by byte, following a CatalogFlavour. The path flavour chooses the
 * separator bytes, and the GB18030 encoding makes a byte from 0x81 to 0xFE take the next byte with
 * it, so that byte is never read as a separator. LastSeparatorPos feeds LastComponent, which feeds
 * Extension, which feeds ChangeExtension. ListFilePathFor applies that chain with kLocalPaths.
 */
#include "catalog/text_rules.h"

#include <algorithm>

namespace tallyscope {
namespace {

// Such a byte is taken as the first of a two-byte character.
bool IsLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

bool IsSeparator(char byte, const CatalogFlavour& flavour) {
  switch (flavour.paths) {
    case PathFlavour::Posix:
      return byte == '/';
    case PathFlavour::Windows:
      return byte == '\\' || byte == ':';
  }
  // Reached only by a value outside the two enumerators.
  return false;
}

}  // namespace

PathFlavour PathFlavourOf(std::string_view firstHeaderPath) {
  // An empty path gives Windows.
  return !firstHeaderPath.empty() && firstHeaderPath.front() == '/' ? PathFlavour::Posix
                                                                     : PathFlavour::Windows;
}

std::string_view Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  // "\t a b \n" gives "a b"; text that is all blanks or control bytes gives an empty view.
  return text.substr(begin, end - begin);
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  LowerAsciiInPlace(lower);
  return lower;
}

void LowerAsciiInPlace(std::string& text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return FoldAscii(c); });
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

size_t LastSeparatorPos(std::string_view text, const CatalogFlavour& flavour) {
  size_t last = std::string_view::npos;
  if (flavour.encoding == TextEncoding::Gb18030) {
    // This scan runs forward, because whether a byte is a trail byte depends on the bytes before
    // it. The UTF-8 case below can scan backward and stop at the first hit.
    for (size_t i = 0; i < text.size(); ++i) {
      // A lead byte at the very end is checked as itself. It is never a separator.
      if (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
        ++i;  // the trail byte is part of the character, never a separator
        continue;
      }
      if (IsSeparator(text[i], flavour)) last = i;
    }
    return last;
  }
  for (size_t i = text.size(); i > 0; --i) {
    if (IsSeparator(text[i - 1], flavour)) return i - 1;
  }
  return last;
}

std::string_view LastComponent(std::string_view text, const CatalogFlavour& flavour) {
  const size_t separator = LastSeparatorPos(text, flavour);
  return separator == std::string_view::npos ? text : text.substr(separator + 1);
}

std::string_view Extension(std::string_view text, const CatalogFlavour& flavour) {
  const std::string_view component = LastComponent(text, flavour);
  // The search stays inside the last component: "a/b.tar.gz" gives ".gz" and "d.x/file" gives "".
  const size_t dot = component.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : component.substr(dot);
}

std::string ChangeExtension(std::string_view text, std::string_view newExtension,
                            const CatalogFlavour& flavour) {
  const std::string_view extension = Extension(text, flavour);
  // "x/Work.KT" becomes "x/Work.kl"; "Work" becomes "Work.kl".
  std::string changed(text.substr(0, text.size() - extension.size()));
  changed += newExtension;
  return changed;
}

std::string CollapseFirstDoubleSeparator(std::string text, char separator) {
  const char doubled[] = {separator, separator};
  const size_t at = text.find(std::string_view(doubled, 2));
  // Only the first pair is collapsed: "a//b//c" becomes "a/b//c".
  if (at != std::string::npos) text.erase(at, 1);
  return text;
}

std::string CollapseFirstDoubleSeparator(std::string text, const CatalogFlavour& flavour) {
  const char separator = flavour.Separator();
  switch (flavour.encoding) {
    case TextEncoding::Utf8:
      return CollapseFirstDoubleSeparator(std::move(text), separator);
    case TextEncoding::Gb18030:
      break;
  }
  bool afterSeparator = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
      ++i;
      // After a two-byte character, a following separator is a first one, even when the trail byte
      // equals the separator.
      afterSeparator = false;
      continue;
    }
    if (text[i] != separator) {
      afterSeparator = false;
    } else if (afterSeparator) {
      // Erases the second separator of the pair.
      text.erase(i, 1);
      break;
    } else {
      afterSeparator = true;
    }
  }
  return text;
}

std::string ListFilePathFor(std::string_view treeFilePath) {
  return ChangeExtension(treeFilePath, ".kl", kLocalPaths);
}

}  // namespace tallyscope
