// tallyscope-cli export CATALOG.KT --format ncdu|csv|mtree [-o FILE]
#include <fcntl.h>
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
#include "cli/command_line.h"
#include "cli/commands.h"
#include "interchange/catalog_export.h"
#include "interchange/record_exact_data.h"

namespace tallyscope::cli {
namespace {

constexpr const char* kExportUsage =
    "Usage: tallyscope-cli export CATALOG.KT --format ncdu|csv|mtree [-o FILE]\n"
    "Writes the catalog as an ncdu JSON export (ncdu -f opens it), as CSV (one\n"
    "row per folder and file) or as an mtree(5) manifest, to standard\n"
    "output or to FILE. With the catalog's record, sizes are exact and times\n"
    "and SHA-256 hashes are given; without one, sizes are the size texts'.\n"
    "  --format FORMAT     ncdu, csv or mtree\n"
    "  -o, --output FILE   write to FILE, replaced only once the export is\n"
    "                      complete; '-' is standard output, and a device or a\n"
    "                      pipe is written to, never replaced\n"
    "  --                  ends the options (for a CATALOG.KT beginning with -)\n";

enum ExportOption { kFormat, kOutput };
constexpr OptionRule kExportOptions[] = {{kFormat, '\0', "format", "FORMAT"},
                                        {kOutput, 'o', "output", "FILE"}};
constexpr OperandRule kExportOperands[] = {{"CATALOG.KT"}};
constexpr CommandSyntax kExportSyntax = {"export", kExportUsage, kExportOptions, kExportOperands};

// Every byte, as the export made it.
auto WriterTo(int fd) {
  // write may take fewer bytes than it was given, so the view drops the n bytes written and loops
  // on the rest. On EINTR the same bytes are tried again. Any other failure throws with errno's
  // text, which the catch in RunExport reports with exit status 1.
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

// Parses the arguments and picks the format. It opens the catalog's exact data, then streams the
// export to one of three sinks: standard output, an existing device or pipe, or a file that is
// replaced atomically. Usage mistakes return the status from the reporting helper. Every runtime
// failure is reported once and gives 1.
int RunExport(const Arguments& args) {
  const ParsedArguments parsed = ParseArguments(kExportSyntax, args);
  if (parsed.outcome != ParseOutcome::kRun) return ReportParseOutcome(kExportSyntax, parsed);
  const std::string format = parsed.Value(kFormat);
  const std::string output = parsed.Value(kOutput);
  const std::string& catalog = parsed.operands.front();
  interchange::ExportOptions options;
  // The three known names are tried first. The missing-option check comes only after all three
  // fail, so an absent --format is reported as missing rather than as an unknown format.
  if (format == "ncdu") {
    options.format = interchange::ExportFormat::Ncdu;
  } else if (format == "csv") {
    options.format = interchange::ExportFormat::Csv;
  } else if (format == "mtree") {
    options.format = interchange::ExportFormat::Mtree;
  } else if (!parsed.Has(kFormat)) {
    return ReportUsageMistake(kExportSyntax, "missing --format");
  } else {
    return ReportUsageMistake(kExportSyntax, "unknown format '" + format + "' (ncdu, csv or mtree)");
  }
  // Seconds since the epoch, taken once before the export starts, so the whole export shares one
  // timestamp.
  options.timestamp = int64_t(std::time(nullptr));
  try {
    // The record gives exact sizes, times and hashes.
    interchange::CatalogExactData exact(catalog);
    // A record that was ignored only produces a warning. The export still runs, using whatever
    // Source() yields.
    if (!exact.IgnoredMessage().empty()) {
      std::fprintf(stderr, "tallyscope-cli: %s\n", WithFullStop(exact.IgnoredMessage()).c_str());
    }
    options.exact = exact.Source();
    // With no -o, and with -o -, the export goes to standard output.
    if (output == "-" || !parsed.Has(kOutput)) {
      // Straight to the descriptor: stdout's filter makes names printable for
      // a terminal, and would turn the CSV's CR LF into "?" LF.
      std::fflush(stdout);
      interchange::ExportCatalog(catalog, WriterTo(STDOUT_FILENO), options);
    } else if (SaveTargetOf(output) == SaveTarget::kDeviceOrPipe) {
      // A device or a pipe (/dev/null, a FIFO, >(gzip)) is written to, never
      // replaced; the writer below refuses them, and a folder or a socket.
      const int fd = ::open(output.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) throw CatalogError(CatalogFileErrorMessage(AbsolutePath(output), errno));
      // The descriptor is closed on any failure of the export and the exception is rethrown. The
      // outer catch then reports it and returns 1.
      try {
        interchange::ExportCatalog(catalog, WriterTo(fd), options);
      } catch (...) {
        ::close(fd);
        throw;
      }
      // close is checked too, because an error on a delayed write can first show up there.
      if (::close(fd) != 0) throw std::runtime_error("Cannot write the export. " + SystemErrorText(errno));
    } else {
      // Written in full or not at all, like a catalog.
      AtomicFileWriter file(output);
      interchange::ExportCatalog(
          catalog, [&file](std::string_view bytes) { file.Write(bytes); }, options);
      file.Commit();
    }
  } catch (const std::exception& error) {
    // Any std::exception from the record, the open, the writes or the commit ends here as one
    // message with a full stop, and exit status 1.
    std::fprintf(stderr, "tallyscope-cli export: %s\n", WithFullStop(error.what()).c_str());
    return 1;
  }
  return 0;
}

}  // namespace tallyscope::cli
