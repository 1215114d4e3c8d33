#include "collection/collection_folders.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

#include "catalog/atomic_file_writer.h"
#include "catalog/file_bytes.h"
#include "catalog/xdg_folders.h"

namespace tallyscope {

std::string DefaultCollectionFoldersFile() {
  return XdgConfigHome() + "/tallyscope/collection-folders";
}

std::vector<std::string> LoadCollectionFolders(const std::string& file) {
  std::vector<std::string> folders;
  std::string bytes;
  if (file.empty() || !TryReadFilePrefix(file, std::string::npos, bytes)) return folders;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) folders.emplace_back(line);
    at = end + 1;
  }
  return folders;
}

void SaveCollectionFolders(const std::string& file, const std::vector<std::string>& folders) {
  for (size_t at = file.find('/', 1); at != std::string::npos; at = file.find('/', at + 1)) {
    ::mkdir(file.substr(0, at).c_str(), 0700);  // an existing level is fine
  }
  std::string bytes;
  for (const std::string& folder : folders) bytes += folder + "\n";
  SaveBytesAtomically(file, bytes);
}

}  // namespace tallyscope
