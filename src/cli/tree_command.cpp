#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalog/catalog_file.h"
#include "catalog/catalog_flavour.h"
#include "catalog/encoding.h"
#include "catalog/entry_text.h"
#include "catalog/error_text.h"
#include "catalog/tree_file.h"
#include "cli/command_line.h"
#include "cli/commands.h"

namespace tallyscope::cli {
namespace {

constexpr const char* kTreeUsage =
    "Usage: tallyscope-cli tree CATALOG.KT\n"
    "\n"
    "Prints the folder outline of a catalog's tree file: one line per folder,\n"
    "indented by two blanks per level, its name and its size text. Names are\n"
    "printed in UTF-8 (a catalog written on Chinese Windows is converted from\n"
    "GB18030). A tree file that cannot be read, or a line more than one level\n"
    "deeper than the line before, is reported on stderr with exit status 1;\n"
    "the folders read before a bad line are still printed.\n";

constexpr OperandRule kTreeOperands[] = {{"CATALOG.KT"}};
constexpr CommandSyntax kTreeSyntax = {"tree", kTreeUsage, {}, kTreeOperands};

constexpr size_t kOutputChunkBytes = 1 << 20;

// Writes catalog bytes converted for the terminal. Chunks end at a line
// break, which is never part of a GB18030 character.
bool WriteConverted(std::string& bytes, TextEncoding encoding) {
  const std::string text = ToUtf8(bytes, encoding);
  bytes.clear();
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

}  // namespace

int RunTree(const Arguments& args) {
  const ParsedArguments parsed = ParseArguments(kTreeSyntax, args);
  if (parsed.outcome != ParseOutcome::kRun) return ReportParseOutcome(kTreeSyntax, parsed);
  const std::string& treeFile = parsed.operands[0];

  std::string bytes;
  try {
    bytes = ReadTreeFile(treeFile);
  } catch (const CatalogError& error) {
    std::fprintf(stderr, "tallyscope-cli: %s\n", WithFullStop(error.what()).c_str());
    return 1;
  }
  // The encoding is the whole catalog's, decided before the bytes move into
  // the tree.
  std::string listSample;
  if (ReadCatalogFilePrefix(ListFilePathFor(treeFile), kListFileSampleBytes, listSample) != 0) {
    listSample.clear();
  }
  const TextEncoding encoding = DetectCatalogFlavour(bytes, listSample).encoding;

  CatalogTree tree;
  std::string loadError;
  try {
    LoadTreeBytes(std::move(bytes), tree);
  } catch (const CatalogError& error) {
    // The message quotes the bad line in the catalog's bytes.
    loadError = ToUtf8(WithFullStop(error.what()), encoding);
  }

  // The nodes read before a bad line are printed too, as the window shows them.
  bool written = true;
  std::string out;
  for (NodeIndex node = 0; node < tree.Size() && written; ++node) {
    const EntryParts parts = SplitEntryText(tree.Text(node));
    out.append(size_t(tree.Depth(node)) * 2, ' ');
    out += parts.name;
    out += "  ";
    out += parts.sizeText;
    out += '\n';
    if (out.size() >= kOutputChunkBytes) written = WriteConverted(out, encoding);
  }
  if (written) written = WriteConverted(out, encoding);
  if (std::fflush(stdout) != 0 || !written) {
    std::fprintf(stderr, "tallyscope-cli: cannot write the outline: %s\n",
                 SystemErrorText(errno).c_str());
    return 1;
  }
  if (!loadError.empty()) {
    std::fprintf(stderr, "tallyscope-cli: %s\n", loadError.c_str());
    return 1;
  }
  return 0;
}

}  // namespace tallyscope::cli
