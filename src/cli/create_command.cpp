// tallyscope-cli create DIR [TREEFILE] [--one-file-system] [--no-archives]
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include "builder/catalog_build.h"
#include "catalog/error_text.h"
#include "catalog/size_text.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/printable_text.h"
#include "shell/mount_table.h"

namespace tallyscope::cli {
namespace {

// Printed by ReportParseOutcome for --help and after a usage mistake.
constexpr const char* kCreateUsage =
    "Usage: tallyscope-cli create DIR [TREEFILE] [--one-file-system] [--no-archives]\n"
    "                             [--hash]\n"
    "Catalogs DIR into TREEFILE (default: the volume label or folder name of DIR\n"
    "with the extension .KT, in the current folder), its list file (.kl) and its\n"
    "record (.kr: exact sizes and times, the volume, a note).\n"
    "  -x, --one-file-system   do not enter folders on other file systems\n"
    "      --no-archives       list archives and disc images as files, not entered\n"
    "      --hash              keep the SHA-256 of every file in the record (reads\n"
    "                          every byte; members of archives are not hashed)\n"
    "Interrupting (Ctrl-C) stops the scan; the folders scanned so far are saved.\n";

enum CreateOption { kOneFileSystem, kNoArchives, kHash };
constexpr OptionRule kCreateOptions[] = {{kOneFileSystem, 'x', "one-file-system", ""},
                                        {kNoArchives, 0, "no-archives", ""},
                                        {kHash, 0, "hash", ""}};
// TREEFILE is optional, so operands holds one or two entries after a successful parse.
constexpr OperandRule kCreateOperands[] = {{"DIR"}, {"TREEFILE", /*required=*/false}};
constexpr CommandSyntax kCreateSyntax = {"create", kCreateUsage, kCreateOptions, kCreateOperands};

// Set only while RunCreate runs a build, so the SIGINT handler can reach it; it is null otherwise,
// which makes a stray interrupt do nothing.
CatalogBuild* runningBuild = nullptr;

void OnInterrupt(int) {
  // The handler does nothing but set AbortScan; per the usage text, the build then stops and saves
  // the folders scanned so far.
  if (runningBuild != nullptr) runningBuild->AbortScan.store(true);
}

// The default tree file: the folder's volume label or name, never a path.
std::string DefaultTreeFile(const std::string& folder) {
  std::string name = shell::VolumeOrFolderName(PlainFolderPath(folder));
  for (char& c : name) {
    // A label such as "a/b" becomes "a_b.KT", so the name never reads as a folder path.
    if (c == '/') c = '_';
  }
  // A name that is empty or would refer to a folder falls back to "catalog.KT".
  if (name.empty() || name == "." || name == "..") name = "catalog";
  return name + ".KT";
}

std::string SizeWithoutBlanks(int64_t bytes) {
  std::string text = FormatSizeText(bytes);
  // Leading blanks are removed; if the text were all blanks, find returns npos and the whole
  // string is erased.
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

// Written to the descriptor itself, past the filter that stderr applies: the
// line's own control sequences are meant, the folder's path is made printable.
void WriteToTerminal(const std::string& text) {
  // Flushing first keeps anything already buffered on stderr ahead of the raw write.
  std::fflush(stderr);
  for (std::string_view rest = text; !rest.empty();) {
    const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
    // EINTR retries the write, which a Ctrl-C can interrupt because the handler is installed with
    // no SA_RESTART flag; any other error drops the rest of the line.
    if (written < 0 && errno != EINTR) return;  // progress is not worth a failure
    if (written > 0) rest.remove_prefix(size_t(written));
  }
}

// At most a few lines a second, each overwriting the last.
class ProgressLine {
 public:
  void Show(const ScanProgress& progress) {
    const auto now = std::chrono::steady_clock::now();
    // The first call always draws; after that, calls less than 200 ms apart are dropped.
    if (shown_ && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    shown_ = true;
    // The path's tail, cut at a character boundary.
    std::string_view tail = progress.currentFolder;
    // A folder path over 60 bytes keeps its last 57 bytes, and "..." brings it back to 60; a
    // 100-byte path loses its first 43.
    if (tail.size() > 60) {
      tail.remove_prefix(tail.size() - 57);
      // Skips UTF-8 continuation bytes (10xxxxxx) so the tail starts on a character's first byte,
      // which may leave it shorter than 57.
      while (!tail.empty() && (static_cast<unsigned char>(tail.front()) & 0xC0) == 0x80) {
        tail.remove_prefix(1);
      }
    }
    std::string folder(tail.size() < progress.currentFolder.size() ? "..." : "");
    folder += tail;
    std::string reading;
    if (progress.archiveSize > 0) {
      reading = "  reading " + SizeWithoutBlanks(int64_t(progress.archiveRead)) + " of " +
                SizeWithoutBlanks(int64_t(progress.archiveSize));
    }
    std::string rates;
    if (progress.foldersPerSecond > 0 || progress.filesPerSecond > 0) {
      // Adding 0.5 before the conversion rounds each rate to the nearest whole number.
      rates = " (" + std::to_string(uint64_t(progress.foldersPerSecond + 0.5)) + " folders/s, " +
              std::to_string(uint64_t(progress.filesPerSecond + 0.5)) + " files/s)";
    }
    std::string hashing;
    if (progress.hashFiles > 0) {
      hashing = ", hashed " + std::to_string(progress.hashedFiles) + " of " +
                std::to_string(progress.hashFiles) + " (" +
                SizeWithoutBlanks(int64_t(progress.hashedBytes)) + ")";
    }
    // CR and erase-to-end-of-line make each line overwrite the previous one; only the folder text
    // passes through PrintableText.
    WriteToTerminal("\r\033[K" + std::to_string(progress.folders) + " folders, " +
                    std::to_string(progress.files) + " files, " +
                    SizeWithoutBlanks(progress.bytes) + hashing + rates + "  " + PrintableText(folder) +
                    reading);
  }
  void Clear() {
    // Clears only if a line was drawn, so output that never showed progress is left alone.
    if (shown_) WriteToTerminal("\r\033[K");
  }

 private:
  std::chrono::steady_clock::time_point last_{};
  bool shown_ = false;
};

}  // namespace

int RunCreate(const Arguments& args) {
  const ParsedArguments parsed = ParseArguments(kCreateSyntax, args);
  if (parsed.outcome != ParseOutcome::kRun) return ReportParseOutcome(kCreateSyntax, parsed);
  const std::vector<std::string>& positional = parsed.operands;
  BuildOptions options;
  options.oneFileSystem = parsed.Has(kOneFileSystem);
  options.enterArchives = !parsed.Has(kNoArchives);
  options.hashContents = parsed.Has(kHash);
  // DIR is a required operand, so positional[0] exists once the parse says kRun.
  const std::string folder = positional[0];
  const std::string treeFile = positional.size() > 1 ? positional[1] : DefaultTreeFile(folder);

  CatalogBuild build;
  ProgressLine progressLine;
  // Progress is drawn only when stderr is a terminal; otherwise onProgress stays unset.
  if (::isatty(STDERR_FILENO)) {
    build.onProgress = [&progressLine](const ScanProgress& progress) { progressLine.Show(progress); };
  }
  // Published before the handler goes in, so the first interrupt already reaches this build.
  runningBuild = &build;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  ::sigaction(SIGINT, &action, &previous);

  int exitCode = 0;
  try {
    const BuildResult result = build.Run(folder, treeFile, options);
    // The progress line is erased first, so the summary does not land on the end of it.
    progressLine.Clear();
    std::printf("%s %s and %s: %llu folders, %llu files, %s\n",
                result.aborted ? "Interrupted; saved what was scanned to" : "Created",
                result.treeFile.c_str(), result.listFile.c_str(),
                static_cast<unsigned long long>(result.totals.folders),
                static_cast<unsigned long long>(result.totals.files),
                SizeWithoutBlanks(result.total).c_str());
    for (const BuildMessage& message : result.messages) {
      std::fprintf(stderr, "%s\n", BuildMessageText(message).c_str());
    }
    // An interrupted build still saved what it scanned, but the command exits 1.
    if (result.aborted) exitCode = 1;
  } catch (const CatalogError& error) {
    progressLine.Clear();
    std::fprintf(stderr, "tallyscope-cli create: %s\n", WithFullStop(error.what()).c_str());
    exitCode = 1;
  }
  ::sigaction(SIGINT, &previous, nullptr);
  runningBuild = nullptr;
  return exitCode;
}

}  // namespace tallyscope::cli
