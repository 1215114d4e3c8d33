/*
 * Composes tree, header and file lines by appending the name, the fixed gap and the size text to
 * an indent or prefix, and takes a header line's path back out of a line.
 */
#include "catalog/catalog_lines.h"

namespace tallyscope {

std::string EntryText(std::string_view name, std::string_view sizeText) {
  std::string text;
  text.reserve(name.size() + kNameSizeGap.size() + sizeText.size());
  text += name;
  text += kNameSizeGap;
  text += sizeText;
  return text;
}

std::string TreeLine(int depth, std::string_view name, std::string_view sizeText) {
  // A depth of zero or below gives no TABs at all, so a negative depth cannot throw or wrap into a
  // huge count.
  std::string line(depth > 0 ? size_t(depth) : 0, '\t');
  line += EntryText(name, sizeText);
  return line;
}

std::string HeaderLine(std::string_view path) {
  std::string line(kHeaderPrefix);
  line += path;
  return line;
}

std::string FileLine(std::string_view name, std::string_view sizeText) {
  std::string line(kFileLineIndent);
  line += EntryText(name, sizeText);
  return line;
}

bool IsHeaderLine(std::string_view line) { return line.starts_with(kHeaderPrefix); }

std::string_view HeaderPath(std::string_view headerLine) {
  // Any line without the full prefix gives an empty path, not an error.
  return IsHeaderLine(headerLine) ? headerLine.substr(kHeaderPrefix.size()) : std::string_view();
}

}  // namespace tallyscope
