// Searching a list file, or earlier results, by name. Qt-free; the find
// window and `tallyscope-cli find` both call it. Works on the bytes of the
// catalog's encoding and never transcodes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/text_rules.h"

namespace tallyscope {

inline constexpr std::string_view kNoResultsLine = "没有找到任何相关文件";

struct SearchOptions {
  bool folderNames = true;     // 搜索文件夹名
  bool caseSensitive = false;  // 区分大小写
  bool wildcards = false;      // 使用通配符(*?)
  // Encoding decides the double-byte rule for header names.
  CatalogFlavour flavour;
};

struct SearchResult {
  std::vector<std::string_view> lines;  // views into the source text
  int64_t hitCount = 0;                 // result lines less context lines
  bool stopped = false;                 // the stop flag ended the walk
};

// Splits at every CR, LF or CR LF.
std::vector<std::string_view> SplitSourceLines(std::string_view text);

// The walk over the source lines; checks stop before each line.
SearchResult SearchLines(const std::vector<std::string_view>& source, std::string_view pattern,
                         const SearchOptions& options, const std::atomic<bool>* stop = nullptr);

// The pane's new text: every result line followed by CR LF, or the
// no-results line when there are none.
std::string ResultText(const SearchResult& result);

// "共找到N个相关文件夹或文件"
std::string StatusText(int64_t hitCount);

bool WildcardMatch(std::string_view name, std::string_view pattern);

}  // namespace tallyscope
