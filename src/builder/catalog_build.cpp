#include "builder/catalog_build.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "builder/folder_scanner.h"
#include "catalog/catalog_names.h"
#include "catalog/catalog_writer.h"
#include "catalog/error_text.h"
#include "catalog/text_rules.h"
#include "shell/directory_prefetcher.h"
#include "shell/file_system_folder.h"
#include "shell/folder_path.h"
#include "shell/zip_folder.h"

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
    throw CatalogError(ListFileNamedAsTreeFileMessage(result.listFile));
  }

  // Both files are created before the scan: a folder that cannot take them
  // fails the build at once, with the tree file named first.
  CatalogWriter writer(result.treeFile, result.listFile);
  ScanInto(path, writer,
           {{writer.TreeFile().Device(), writer.TreeFile().Inode()},
            {writer.ListFile().Device(), writer.ListFile().Inode()}},
           options, result);
  writer.Save();
  return result;
}

void CatalogBuild::ScanInto(const std::string& path, CatalogSink& sink,
                            std::vector<shell::FileIdentity> leftOut, const BuildOptions& options,
                            BuildResult& result) {
  struct stat folderStat {};
  if (::stat(path.c_str(), &folderStat) != 0) {
    throw CatalogError(CannotOpenFolderMessage(path, errno));
  }
  std::string realPath;
  int folderFd = -1;
  const shell::FolderStatus status = shell::OpenFolderPath(path, realPath, folderFd);
  if (!status.ok()) throw CatalogError(CannotOpenFolderMessage(path, status.code > 0 ? status.code : EIO));
  shell::FileSystemScan fileSystem;
  std::unique_ptr<shell::Folder> folder =
      folderFd >= 0 ? std::make_unique<shell::FileSystemFolder>(fileSystem, folderFd)
                    : std::make_unique<shell::FileSystemFolder>(fileSystem, -1, std::string_view());

  fileSystem.leftOut = std::move(leftOut);
  shell::ArchiveBudget archiveBudget;
  fileSystem.budget = &archiveBudget;
  fileSystem.enterArchives = options.enterArchives;
  fileSystem.abort = &AbortScan;

  FolderScanner scanner(sink, AbortScan);
  if (onProgress) {
    fileSystem.archiveProgress = [this, &scanner](const std::string& archivePath, uint64_t done,
                                                  uint64_t size) {
      ScanProgress progress = scanner.Progress();
      progress.currentFolder = CatalogPathText(archivePath);
      progress.archiveRead = done;
      progress.archiveSize = size;
      onProgress(progress);
    };
  }
  scanner.rules = SystemScanRules(uint64_t(folderStat.st_dev), options.oneFileSystem);
  scanner.onProgress = onProgress;
  std::unique_ptr<shell::DirectoryPrefetcher> prefetcher;
  // Reading ahead pays only where another processor can take the work.
  cpu_set_t processors;
  const bool severalProcessors =
      ::sched_getaffinity(0, sizeof processors, &processors) != 0 || CPU_COUNT(&processors) > 1;
  if (options.readAheadThreads > 0 && severalProcessors &&
      scanner.rules.pseudoDevices.count(scanner.rules.rootDevice) == 0 &&
      realPath.size() <= shell::DirectoryPrefetcher::kMaxPathBytes) {
    try {
      prefetcher = std::make_unique<shell::DirectoryPrefetcher>(
          realPath, folderFd, [&rules = scanner.rules](uint64_t device) { return rules.EntersDevice(device); },
          fileSystem.leftOut, options.readAheadThreads);
      fileSystem.source = prefetcher.get();
    } catch (const std::system_error&) {
      // Without threads the scan reads every folder itself; the catalog is the same.
    }
  }
  result.total = scanner.Scan(std::move(folder), CatalogPathText(path), realPath);

  fileSystem.source = nullptr;
  prefetcher.reset();

  result.messages = std::move(scanner.Messages());
  result.aborted = AbortScan.load();
  result.totals = scanner.Progress();
  result.totals.currentFolder.clear();
}

}  // namespace tallyscope
