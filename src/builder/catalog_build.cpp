#include "builder/catalog_build.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "builder/folder_scanner.h"
#include "catalog/atomic_file_writer.h"
#include "catalog/error_text.h"
#include "catalog/text_rules.h"
#include "shell/directory_prefetcher.h"
#include "shell/shell_names.h"
#include "shell/shell_namespace.h"

namespace tallyscope {

std::string BuildMessageText(const BuildMessage& message) { return message.path + message.what; }

std::string CannotOpenFolderMessage(const std::string& path, int errnum) {
  return "Cannot open folder \"" + path + "\". " + SystemErrorText(errnum);
}

std::string PlainFolderPath(const std::string& path) {
  std::filesystem::path absolute(path);
  if (absolute.is_relative()) {
    std::error_code error;
    absolute = std::filesystem::current_path(error) / absolute;
  }
  std::string plain = absolute.lexically_normal().string();
  while (plain.size() > 1 && plain.back() == '/') plain.pop_back();
  return plain;
}

BuildResult CatalogBuild::Run(const std::string& folderPath, const std::string& treeFilePath,
                              const BuildOptions& options) {
  const std::string path = PlainFolderPath(folderPath);
  struct stat folderStat {};
  if (::stat(path.c_str(), &folderStat) != 0) {
    throw CatalogError(CannotOpenFolderMessage(path, errno));
  }
  if (!S_ISDIR(folderStat.st_mode)) throw CatalogError(CannotOpenFolderMessage(path, ENOTDIR));

  BuildResult result;
  result.treeFile = treeFilePath;
  result.listFile = ListFilePathFor(treeFilePath);
  // Saved second, the list file would replace the tree file just saved.
  if (PlainFolderPath(result.listFile) == PlainFolderPath(result.treeFile)) {
    throw CatalogError("Cannot create file \"" + result.listFile +
                       "\". The tree file has the list file's name");
  }

  shell::ShellNamespace desktop;
  const shell::IdListPtr myComputer = desktop.MyComputerIdList();
  shell::ResolvedPath resolved;
  const shell::ShellStatus status = shell::ResolvePath(desktop, myComputer.get(), path, resolved);
  if (!status.ok()) throw CatalogError(CannotOpenFolderMessage(path, status.code > 0 ? status.code : EIO));
  if (!resolved.complete || !resolved.item) throw CatalogError(CannotOpenFolderMessage(path, ENOENT));

  // Both files are created before the scan: a folder that cannot take them
  // fails the build at once, with the tree file named first.
  AtomicFileWriter treeWriter(result.treeFile);
  AtomicFileWriter listWriter(result.listFile);

  FolderScanner scanner(desktop, AbortScan,
                        [&listWriter](std::string_view line) { listWriter.WriteLine(line); });
  scanner.rules = SystemScanRules(uint64_t(folderStat.st_dev), options.oneFileSystem);
  scanner.onProgress = onProgress;
  scanner.ownFiles = {treeWriter.TempPath(), listWriter.TempPath()};
  std::unique_ptr<shell::DirectoryPrefetcher> prefetcher;
  // Reading ahead pays only where another processor can take the work.
  cpu_set_t processors;
  const bool severalProcessors =
      ::sched_getaffinity(0, sizeof processors, &processors) != 0 || CPU_COUNT(&processors) > 1;
  if (options.readAheadThreads > 0 && severalProcessors &&
      scanner.rules.pseudoDevices.count(scanner.rules.rootDevice) == 0) {
    try {
      prefetcher = std::make_unique<shell::DirectoryPrefetcher>(
          path,
          [&rules = scanner.rules](const shell::FindData& folder) { return rules.Enters(folder); },
          options.readAheadThreads);
      desktop.SetDirectorySource(prefetcher.get());
    } catch (const std::system_error&) {
      // Without threads the scan reads every folder itself; the catalog is the same.
    }
  }
  std::string catalogPath = path;
  for (char& c : catalogPath) {
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  result.total = scanner.ScanFolder(resolved.item.get(), resolved.parentIdList.get(), /*depth=*/0,
                                    /*size=*/-1, catalogPath, /*isLink=*/false);

  desktop.SetDirectorySource(nullptr);
  prefetcher.reset();
  for (const std::string& line : scanner.TreeLines()) treeWriter.WriteLine(line);
  treeWriter.Commit();
  listWriter.Commit();

  result.messages = std::move(scanner.Messages());
  result.aborted = AbortScan.load();
  result.totals = scanner.Progress();
  result.totals.currentFolder.clear();
  return result;
}

}  // namespace tallyscope
