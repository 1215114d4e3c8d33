// tallyscope-cli create DIR [TREEFILE] [--one-file-system]
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "builder/catalog_build.h"
#include "catalog/error_text.h"
#include "catalog/size_text.h"
#include "cli/commands.h"
#include "shell/mount_table.h"

namespace tallyscope::cli {
namespace {

constexpr const char* kCreateUsage =
    "Usage: tallyscope-cli create DIR [TREEFILE] [--one-file-system] [--hash]\n"
    "Catalogs DIR into TREEFILE (default: the volume label or folder name of DIR\n"
    "with the extension .KT, in the current folder), its list file (.kl) and its\n"
    "record (.kr: exact sizes and times, the volume, a note).\n"
    "  -x, --one-file-system   do not enter folders on other file systems\n"
    "  --hash                  keep the SHA-256 of every file in the record (reads\n"
    "                          every byte; members of archives are not hashed)\n"
    "Interrupting (Ctrl-C) stops the scan; the folders scanned so far are saved.\n";

CatalogBuild* runningBuild = nullptr;

void OnInterrupt(int) {
  if (runningBuild != nullptr) runningBuild->AbortScan.store(true);
}

// The default tree file: the folder's volume label or name, never a path.
std::string DefaultTreeFile(const std::string& folder) {
  std::string name = shell::VolumeOrFolderName(PlainFolderPath(folder));
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  if (name.empty() || name == "." || name == "..") name = "catalog";
  return name + ".KT";
}

std::string SizeWithoutBlanks(int64_t bytes) {
  std::string text = FormatSizeText(bytes);
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

// At most a few lines a second, each overwriting the last.
class ProgressLine {
 public:
  void Show(const ScanProgress& progress) {
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    shown_ = true;
    // The path's tail, cut at a character boundary.
    std::string_view tail = progress.currentFolder;
    if (tail.size() > 60) {
      tail.remove_prefix(tail.size() - 57);
      while (!tail.empty() && (static_cast<unsigned char>(tail.front()) & 0xC0) == 0x80) {
        tail.remove_prefix(1);
      }
    }
    std::string folder(tail.size() < progress.currentFolder.size() ? "..." : "");
    folder += tail;
    std::fprintf(stderr, "\r\033[K%llu folders, %llu files, %s  %s",
                 static_cast<unsigned long long>(progress.folders),
                 static_cast<unsigned long long>(progress.files),
                 SizeWithoutBlanks(progress.bytes).c_str(), folder.c_str());
    std::fflush(stderr);
  }
  void Clear() {
    if (shown_) std::fputs("\r\033[K", stderr);
  }

 private:
  std::chrono::steady_clock::time_point last_{};
  bool shown_ = false;
};

}  // namespace

int RunCreate(const Arguments& args) {
  std::vector<std::string> positional;
  BuildOptions options;
  for (const std::string& arg : args) {
    if (arg == "--one-file-system" || arg == "-x") {
      options.oneFileSystem = true;
    } else if (arg == "--hash") {
      options.hashContents = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kCreateUsage, stdout);
      return 0;
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
      std::fprintf(stderr, "tallyscope-cli create: unknown option '%s'\n%s", arg.c_str(), kCreateUsage);
      return 2;
    } else if (arg != "--") {
      positional.push_back(arg);
    }
  }
  if (positional.empty() || positional.size() > 2 || positional[0].empty()) {
    std::fputs(kCreateUsage, stderr);
    return 2;
  }
  const std::string folder = positional[0];
  const std::string treeFile = positional.size() > 1 ? positional[1] : DefaultTreeFile(folder);

  CatalogBuild build;
  ProgressLine progressLine;
  if (::isatty(STDERR_FILENO)) {
    build.onProgress = [&progressLine](const ScanProgress& progress) { progressLine.Show(progress); };
  }
  runningBuild = &build;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  ::sigaction(SIGINT, &action, &previous);

  int exitCode = 0;
  try {
    const BuildResult result = build.Run(folder, treeFile, options);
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
