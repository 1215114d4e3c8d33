// A catalog from an ncdu JSON export: the same tree file and list file as
// `tallyscope-cli create` writes for the folder the export describes.
//
// The export lists a folder's entries in the order the disk gave them, files
// and sub-folders mixed, and each sub-folder's whole subtree in between. A
// catalog wants, per folder, its files first and then its sub-folders'
// sections, in the scanner's order, and the scanned folder's own files may
// be the export's last lines. So the import reads the export once, keeping
// the entries of the folders on the way down (a long folder's, or too many,
// go to a temporary spool file in pieces), and hands each folder to a second
// thread as soon as the export closes it; that thread sorts it as the
// scanner sorts its listings and composes its list lines, kept in memory up
// to a bound and in a temporary file beyond. Once the export is read, the
// composed folders are written in the scanner's order. Memory holds what the
// writer keeps per folder and bounded buffers; nothing else grows with the
// export's size.
//
// How ncdu's marks are taken:
//   - a folder ncdu could not read ("read_error") keeps what it lists (ncdu
//     lists nothing for a folder it could not open): its lines with "0KB";
//   - an entry excluded as being on another file system, a kernel file
//     system or a firm link ("otherfs", "othfs", "kernfs", "frmlnk") is a
//     folder that is not entered, as create writes such folders: header line
//     and tree line, nothing below;
//   - an entry excluded by a pattern, or with a mark not known here, is left
//     out: the export says neither its kind nor its size;
//   - links, devices, FIFOs and sockets ("notreg") are files with their
//     apparent size, as create lists them (a link to a folder cannot be told
//     from a link to a file in the export, so it becomes a file line);
//   - a file named *.zip is a file: the export does not look inside it.
#pragma once

#include <cstdint>
#include <string>

#include "interchange/exact_data.h"
#include "interchange/ncdu_json.h"

namespace tallyscope::interchange {

// Each folder's entries are sorted in memory, as a scan sorts a listing, so
// a folder may hold at most this many (entries left out not counted): beyond
// it the export is refused at the entry that passes the limit. Everything
// else is bounded by the spool on disk, whatever the export's size.
inline constexpr uint64_t kMaxImportFolderEntries = uint64_t(1) << 22;

struct ImportResult {
  std::string treeFile;
  std::string listFile;
  uint64_t folders = 0;
  uint64_t files = 0;
  uint64_t leftOut = 0;  // entries excluded by a pattern or an unknown mark
  int64_t total = 0;     // the scanned folder's total
};

// Reads the export from `source` (named `sourceName` in messages) and saves
// the catalog. All or nothing: the files are written to temporaries and
// replace the earlier tree and list files together only when the whole
// export has been read; on any failure (NcduError for a damaged export,
// CatalogError for files that cannot be written) nothing is changed.
// `spoolBytesInMemory`: how much of the spool, and of the composed lines,
// is held in memory before the rest goes to a temporary file.
inline constexpr uint64_t kSpoolBytesInMemory = uint64_t(48) << 20;
ImportResult ImportNcdu(ByteSource& source, const std::string& sourceName,
                        const std::string& treeFile,
                        uint64_t spoolBytesInMemory = kSpoolBytesInMemory);

}  // namespace tallyscope::interchange
