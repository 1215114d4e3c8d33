#include "find/result_location.h"

#include "catalog/catalog_lines.h"
#include "catalog/entry_text.h"
#include "catalog/text_rules.h"

namespace tallyscope {
namespace {

// The search's own test: a section begins at a line that begins with
// "folder", case and all.
bool StartsSection(std::string_view line) { return line.starts_with(kHeaderMark); }

// Nothing for a line that begins a section without naming a folder.
std::optional<std::string> SectionPath(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  const std::string_view path = HeaderPath(line);
  if (path.empty()) return std::nullopt;
  return std::string(path);
}

}  // namespace

std::optional<ResultLocation> LocateResultLine(
    size_t line, const std::function<std::string(size_t)>& lineAt) {
  const std::string picked = lineAt(line);
  if (StartsSection(picked)) {
    std::optional<std::string> path = SectionPath(picked);
    if (!path) return std::nullopt;
    return ResultLocation{std::move(*path), {}};
  }
  const std::string_view name = SplitEntryText(Trim(picked)).name;
  if (name.empty()) return std::nullopt;
  for (size_t k = line; k-- > 0;) {
    const std::string above = lineAt(k);
    if (!StartsSection(above)) continue;
    std::optional<std::string> path = SectionPath(above);
    if (!path) return std::nullopt;
    return ResultLocation{std::move(*path), std::string(name)};
  }
  return std::nullopt;
}

}  // namespace tallyscope
