// tallyscope-cli export CATALOG.KT --format ncdu|csv|mtree [-o FILE]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>

#include "catalog/atomic_file_writer.h"
#include "catalog/catalog_file.h"
#include "catalog/error_text.h"
#include "cli/commands.h"
#include "interchange/catalog_export.h"

namespace tallyscope::cli {
namespace {

constexpr const char* kExportUsage =
    "Usage: tallyscope-cli export CATALOG.KT --format ncdu|csv|mtree [-o FILE]\n"
    "Writes the catalog as an ncdu JSON export (ncdu -f opens it), as CSV (one\n"
    "row per folder and file) or as an mtree(5) specification, to standard\n"
    "output or to FILE.\n";

int Usage() {
  std::fputs(kExportUsage, stderr);
  return 2;
}

// Writes every byte to the descriptor, or throws.
auto WriteAllTo(int fd) {
  return [fd](std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::runtime_error("Cannot write the export. " + SystemErrorText(errno));
      bytes.remove_prefix(size_t(n));
    }
  };
}

}  // namespace

int RunExport(const Arguments& args) {
  std::vector<std::string> positional;
  std::string format;
  std::string output;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kExportUsage, stdout);
      return 0;
    }
    if (arg == "--format" || arg == "-o" || arg == "--output") {
      if (i + 1 >= args.size()) return Usage();
      (arg == "--format" ? format : output) = args[++i];
    } else if (arg.rfind("--format=", 0) == 0) {
      format = arg.substr(9);
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
      std::fprintf(stderr, "tallyscope-cli export: unknown option '%s'\n%s", arg.c_str(), kExportUsage);
      return 2;
    } else if (arg != "--") {
      positional.push_back(arg);
    }
  }
  interchange::ExportOptions options;
  if (format == "ncdu") {
    options.format = interchange::ExportFormat::Ncdu;
  } else if (format == "csv") {
    options.format = interchange::ExportFormat::Csv;
  } else if (format == "mtree") {
    options.format = interchange::ExportFormat::Mtree;
  } else {
    return Usage();
  }
  if (positional.size() != 1 || positional[0].empty()) return Usage();
  options.timestamp = int64_t(std::time(nullptr));
  try {
    if (output.empty() || output == "-") {
      // Straight to the descriptor: an export is a file format, which the
      // printable filter on stdout would change (CSV's CR LF, bytes the
      // format escapes in its own way).
      std::fflush(stdout);
      interchange::ExportCatalog(positional[0], WriteAllTo(STDOUT_FILENO), options);
    } else if (struct stat st {}; ::stat(output.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      // A device or a pipe (/dev/null, a FIFO) is written to, never
      // replaced: replacing is for files.
      const int fd = ::open(output.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) throw CatalogError(CatalogFileErrorMessage(AbsolutePath(output), errno));
      try {
        interchange::ExportCatalog(positional[0], WriteAllTo(fd), options);
      } catch (...) {
        ::close(fd);
        throw;
      }
      ::close(fd);
    } else {
      // Written in full or not at all, like a catalog.
      AtomicFileWriter file(output);
      interchange::ExportCatalog(
          positional[0], [&file](std::string_view bytes) { file.Write(bytes); }, options);
      file.Commit();
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tallyscope-cli export: %s\n", WithFullStop(error.what()).c_str());
    return 1;
  }
  return 0;
}

}  // namespace tallyscope::cli
