// The three kinds of catalog line, composed in one place. Lines carry no line
// break; the writers add CR LF.
//
//   tree line:   <depth TABs><name><8 blanks><size text>
//   header line: folder:<path>
//   file line:   <9 blanks><name><8 blanks><size text>
#pragma once

#include <string>
#include <string_view>

namespace tallyscope {

inline constexpr std::string_view kHeaderPrefix = "folder:";
// The search recognises a header line by its first six bytes alone ("folder"),
// as catalogs written elsewhere may need.
inline constexpr std::string_view kHeaderMark = kHeaderPrefix.substr(0, 6);
inline constexpr std::string_view kNameSizeGap = "        ";      // 8 blanks
inline constexpr std::string_view kFileLineIndent = "         ";  // 9 blanks
inline constexpr std::string_view kLineBreak = "\r\n";

std::string EntryText(std::string_view name, std::string_view sizeText);
std::string TreeLine(int depth, std::string_view name, std::string_view sizeText);
std::string HeaderLine(std::string_view path);
std::string FileLine(std::string_view name, std::string_view sizeText);

// Header lines begin with "folder:" at their first byte.
bool IsHeaderLine(std::string_view line);
// The path of a header line; empty for any other line.
std::string_view HeaderPath(std::string_view headerLine);

}  // namespace tallyscope
