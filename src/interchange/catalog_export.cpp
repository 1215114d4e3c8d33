/*
 * Exports a catalog by walking its tree outline node by node while reading the list file in step,
 * so that the k-th header and the file lines after it go with the k-th tree node. Each folder and
 * file becomes an Entry with a UTF-8 name, its size text and, when a source is given, exact data.
 * The Exporter hands each Entry to the writer for the chosen format. Output goes through a
 * buffering Writer that End must flush. Archives among a folder's children are written as folders,
 * and ncdu and CSV leave out their file lines.
 */
#include "interchange/catalog_export.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "catalog/catalog_file.h"
#include "catalog/catalog_flavour.h"
#include "catalog/catalog_lines.h"
#include "catalog/catalog_names.h"
#include "catalog/catalog_tree.h"
#include "catalog/encoding.h"
#include "catalog/entry_text.h"
#include "catalog/error_text.h"
#include "catalog/file_bytes.h"
#include "catalog/text_rules.h"
#include "catalog/tree_file.h"
#include "tallyscope_version.h"

namespace tallyscope::interchange {

// Trims the text, then needs at least one character before a unit of KB, MB or GB. A comma counts
// as the decimal point, and only one point is allowed: "1,5MB" gives 1.5 × 1048576 = 1572864,
// while "12B" and "1.2.3KB" give -1.
int64_t SizeTextValue(std::string_view text) {
  text = Trim(text);
  if (text.size() < 3) return -1;
  const std::string_view unit = text.substr(text.size() - 2);
  double scale = 0;
  if (unit == "KB") scale = 1024.0;
  if (unit == "MB") scale = 1024.0 * 1024;
  if (unit == "GB") scale = 1024.0 * 1024 * 1024;
  if (scale == 0) return -1;
  std::string number(text.substr(0, text.size() - 2));
  for (char& c : number) {
    if (c == ',') c = '.';
    if ((c < '0' || c > '9') && c != '.') return -1;
  }
  if (number.empty() || number.find('.') != number.rfind('.')) return -1;
  const double value = std::strtod(number.c_str(), nullptr) * scale;
  if (!(value < 9.2e18)) return -1;
  return int64_t(std::llround(value));
}

namespace {

// Reads a list file line by line (CR LF, CR or LF), one bounded line held.
// Opened like every catalog file, so a FIFO in its place never blocks.
class LineReader {
 public:
  explicit LineReader(const std::string& path) : path_(path) {
    const int error = file_.Open(path);
    if (error != 0) throw CatalogError(CatalogFileErrorMessage(AbsolutePath(path), error));
    buffer_.resize(size_t(1) << 16);
  }
  // Returns false only when no byte is left. A last line without a terminator is still returned,
  // and an empty line comes back as "". CR LF is one terminator, so "a\r\nb" gives "a" and then
  // "b".
  bool Next(std::string& line) {
    line.clear();
    int c = Get();
    if (c < 0) return false;
    while (c >= 0 && c != '\n' && c != '\r') {
      if (line.size() >= kMaxCatalogLineBytes) {
        throw CatalogError(CatalogFileErrorMessage(AbsolutePath(path_), kLineTooLong));
      }
      line += char(c);
      c = Get();
    }
    if (c == '\r' && Peek() == '\n') Get();
    return true;
  }

 private:
  // Refills the 64 KiB buffer once it is used up, and throws with errno when the read fails. A
  // read of 0 bytes leaves pos_ and end_ both at 0, so every later call reads again.
  int Peek() {
    if (pos_ == end_) {
      const ssize_t n = file_.Read(buffer_.data(), buffer_.size());
      if (n < 0) throw CatalogError(CatalogFileErrorMessage(AbsolutePath(path_), errno));
      pos_ = 0;
      end_ = size_t(n);
      if (n == 0) return -1;
    }
    return static_cast<unsigned char>(buffer_[pos_]);
  }
  int Get() {
    const int c = Peek();
    if (c >= 0) ++pos_;
    return c;
  }

  std::string path_;
  CatalogFile file_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
};

// Gathers small pieces into large writes.
class Writer {
 public:
  explicit Writer(const ExportOutput& out) : out_(out) {}
  // Passes the buffer on once it holds 64 KiB. Whatever is left waits for Flush, which End calls.
  void Put(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= (size_t(1) << 16)) Flush();
  }
  void Flush() {
    if (!buffer_.empty()) out_(buffer_);
    buffer_.clear();
  }

 private:
  // Only a reference, so the ExportOutput given to ExportCatalog must outlive the Writer.
  const ExportOutput& out_;
  std::string buffer_;
};

void AppendJsonString(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < text.size();) {
    // Plain bytes in one go: most names need no escape.
    size_t run = i;
    while (run < text.size()) {
      const auto c = static_cast<unsigned char>(text[run]);
      if (c == '"' || c == '\\' || c < 0x20 || c == 0x7F) break;
      ++run;
    }
    out.append(text.substr(i, run - i));
    if (run == text.size()) break;
    const auto c = static_cast<unsigned char>(text[run]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    i = run + 1;
  }
  out += '"';
}

std::string JsonString(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

// Quotes only a field holding a comma, quote, CR or LF, and doubles each quote inside it: a"b,c
// becomes "a""b,c".
std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// mtree(5) paths: every byte outside printable ASCII, and the bytes mtree
// gives a meaning (blank, '\', '#', glob characters), as \ and three octal
// digits.
std::string MtreePath(std::string_view path) {
  std::string out;
  for (char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F || c == '\\' || c == '#' || c == '*' || c == '?' || c == '[' ||
        c == ']' || c == '=') {
      // Three octal digits, high bits first: a blank (0x20) becomes \040.
      out += '\\';
      out += char('0' + (c >> 6));
      out += char('0' + ((c >> 3) & 7));
      out += char('0' + (c & 7));
    } else {
      out += ch;
    }
  }
  return out;
}

// UTC, with the nanoseconds when the time has any.
std::string IsoTime(int64_t seconds, int32_t nanos) {
  const std::time_t t = std::time_t(seconds);
  std::tm tm{};
  // Returns an empty string when the seconds cannot be broken down into a calendar time.
  if (::gmtime_r(&t, &tm) == nullptr) return {};
  char text[64];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  // With nine digits, 500 ns gives 1970-01-01T00:00:00.000000500Z for second 0.
  if (nanos != 0) std::snprintf(text + n, sizeof text - n, ".%09d", int(nanos));
  return std::string(text) + "Z";
}

// ncdu keeps times unsigned and refuses a negative number, so a time before
// 1970 is written as ncdu writes it: 2^64 minus its distance from 1970.
std::string NcduTime(int64_t seconds) { return std::to_string(uint64_t(seconds)); }

// mtree(5)'s seconds.nanoseconds; the nanoseconds are read as a whole
// number, so they are written with all nine digits.
std::string MtreeTime(int64_t seconds, int32_t nanos) {
  // 5 and 0 give "5.0"; 5 and 1200 give "5.000001200".
  if (nanos == 0) return std::to_string(seconds) + ".0";
  char text[16];
  std::snprintf(text, sizeof text, ".%09d", int(nanos));
  return std::to_string(seconds) + text;
}

struct Entry {
  std::string name;       // UTF-8
  std::string sizeText;   // as the catalog has it, trimmed
  bool folder = false;    // a section of its own
  bool archive = false;
  // Stays empty (no size, time or hash) when no ExactDataSource is given.
  ExactData exact;
};

class Exporter {
 public:
  Exporter(const std::string& treeFile, const ExportOutput& out, const ExportOptions& options)
      : treeFile_(treeFile), out_(out), options_(options) {}

  // The per-depth vectors hold the current parent's path and archive state only because the nodes
  // come parent first in one depth-first walk.
  void Run() {
    const CatalogFlavour flavour = DetectCatalogFlavour(treeFile_);
    flavour_ = flavour;
    LoadTreeFile(treeFile_, tree_);
    LineReader list(ListFilePathFor(treeFile_));
    Begin();
    std::string line;
    bool pending = list.Next(line);
    std::vector<std::string> relative;  // per depth: the path below the catalogued folder
    std::vector<bool> inArchive;
    for (NodeIndex node = 0; node < tree_.Size(); ++node) {
      // The section of this node: its header, then its file lines.
      while (pending && !IsHeaderLine(line)) pending = list.Next(line);
      std::string headerPath;
      // When the list file runs out of headers, headerPath stays empty and is filled from the tree
      // below.
      if (pending) {
        headerPath = ToUtf8(HeaderPath(line), flavour.encoding);
        pending = list.Next(line);
      }
      const EntryParts parts = SplitEntryText(tree_.Text(node));
      const int depth = tree_.Depth(node);
      Entry folder;
      folder.name = ToUtf8(parts.name, flavour.encoding);
      folder.sizeText = std::string(parts.sizeText);
      folder.folder = true;
      // Node 0, the scanned folder, is never an archive, even with an archive's name.
      folder.archive = node > 0 && IsArchiveName(parts.name, flavour);
      relative.resize(size_t(depth) + 1);
      inArchive.resize(size_t(depth) + 1);
      // The root is ".", its child "a" is "./a" and a grandchild "b" is "./a/b": the paths mtree
      // writes.
      relative[size_t(depth)] = depth == 0 ? "." : relative[size_t(depth) - 1] + "/" + folder.name;
      inArchive[size_t(depth)] = depth > 0 && (inArchive[size_t(depth) - 1] || folder.archive);
      if (headerPath.empty()) headerPath = depth == 0 ? folder.name : relative[size_t(depth)];
      if (options_.exact != nullptr) folder.exact = options_.exact->Find(headerPath, {});

      // Archives are folders of their own here; their file lines are not repeated.
      std::unordered_set<std::string> archives;
      // Names are compared as catalog bytes before conversion, as file.name is further down.
      for (NodeIndex child = tree_.FirstChild(node); child != kNoNode;
           child = tree_.NextSibling(child)) {
        const std::string_view name = SplitEntryText(tree_.Text(child)).name;
        if (IsArchiveName(name, flavour)) archives.insert(std::string(name));
      }
      BeginFolder(depth, folder, headerPath, relative[size_t(depth)], inArchive[size_t(depth)]);
      while (pending && !IsHeaderLine(line)) {
        const EntryParts file = SplitEntryText(line);
        // Blank lines, with neither a name nor a size text, are skipped.
        if (!file.name.empty() || !file.sizeText.empty()) {
          Entry entry;
          entry.name = ToUtf8(file.name, flavour.encoding);
          entry.sizeText = std::string(file.sizeText);
          entry.archive = !archives.empty() && archives.count(std::string(file.name)) != 0;
          if (options_.exact != nullptr) entry.exact = options_.exact->Find(headerPath, file.name);
          File(entry, headerPath, relative[size_t(depth)], inArchive[size_t(depth)]);
        }
        pending = list.Next(line);
      }
    }
    End();
  }

 private:
  // Uses the exact size when it is known, else the size text's value, and 0 for a text that
  // SizeTextValue rejects.
  int64_t Bytes(const Entry& entry) const {
    if (entry.exact.size) return *entry.exact.size;
    const int64_t value = SizeTextValue(entry.sizeText);
    return value < 0 ? 0 : value;
  }
  // Adds the separator only when the folder path does not already end with one: with '/', "/" and
  // "a" give "/a", and "/x" and "a" give "/x/a".
  std::string Joined(std::string_view folder, std::string_view name) const {
    std::string path(folder);
    if (path.empty() || path.back() != flavour_.Separator()) path += flavour_.Separator();
    return path + std::string(name);
  }

  // ncdu's top-level array is opened here with its metadata and is closed in End. tallyscope_sizes
  // says whether the sizes are exact or come from size texts.
  void Begin() {
    switch (options_.format) {
      case ExportFormat::Ncdu:
        out_.Put("[1,2,{\"progname\":\"tallyscope\",\"progver\":" + JsonString(kVersion) +
                 ",\"timestamp\":" + std::to_string(options_.timestamp) +
                 ",\"tallyscope_sizes\":" +
                 JsonString(options_.exact != nullptr ? "exact" : "size texts") + "}");
        break;
      case ExportFormat::Csv:
        out_.Put("path,name,kind,size text,exact size,modified,sha256\r\n");
        break;
      case ExportFormat::Mtree:
        out_.Put("#mtree\n");
        break;
    }
  }

  void BeginFolder(int depth, const Entry& folder, const std::string& headerPath,
                   const std::string& relative, bool inArchive) {
    switch (options_.format) {
      case ExportFormat::Ncdu: {
        // open_ counts the folder arrays still open, and a folder at depth d first closes every
        // array at d or deeper. The root opens one (open_ 1) and its child a second (2); that
        // child's sibling closes back to 1 before it opens its own.
        while (open_ > depth) {
          out_.Put("]");
          --open_;
        }
        // The scanned folder's name is its path, as ncdu writes it.
        std::string info = ",\n[{\"name\":" + JsonString(depth == 0 ? headerPath : folder.name);
        // Only an archive folder carries an asize, because File leaves out the file line that
        // would carry its size.
        if (folder.archive) info += ",\"asize\":" + std::to_string(Bytes(folder));
        if (folder.exact.mtime) info += ",\"mtime\":" + NcduTime(*folder.exact.mtime);
        out_.Put(info + "}");
        ++open_;
        break;
      }
      case ExportFormat::Csv:
        Row(headerPath, folder, folder.archive ? "archive" : "folder");
        break;
      case ExportFormat::Mtree:
        // What lies in an archive is nowhere on the disk to be checked.
        if (folder.archive || inArchive) break;
        out_.Put(MtreePath(relative) + " type=dir" + MtreeData(folder) + "\n");
        break;
    }
  }

  void File(const Entry& entry, const std::string& headerPath, const std::string& relative,
            bool inArchive) {
    switch (options_.format) {
      case ExportFormat::Ncdu:
        // An archive appears only as the folder BeginFolder opened for it.
        if (entry.archive) break;
        // One line buffer for every file: a million lines make no garbage.
        line_.assign(",\n{\"name\":");
        AppendJsonString(line_, entry.name);
        line_ += ",\"asize\":";
        line_ += std::to_string(Bytes(entry));
        if (entry.exact.mtime) line_ += ",\"mtime\":" + NcduTime(*entry.exact.mtime);
        line_ += '}';
        out_.Put(line_);
        break;
      case ExportFormat::Csv:
        if (entry.archive) break;  // its folder row stands for it
        Row(Joined(headerPath, entry.name), entry, "file");
        break;
      case ExportFormat::Mtree:
        // An archive's own file line is kept here as type=file, since the archive itself is on the
        // disk; only what lies inside it is skipped.
        if (inArchive) break;
        out_.Put(MtreePath(relative + "/" + entry.name) + " type=file" + MtreeData(entry) + "\n");
        break;
    }
  }

  // Writes one row in the header's column order, leaving the exact columns empty when nothing is
  // known. The hex hash goes in unquoted.
  void Row(const std::string& path, const Entry& entry, const char* kind) {
    std::string row = CsvField(path) + "," + CsvField(entry.name) + "," + kind + "," +
                      CsvField(entry.sizeText) + ",";
    if (entry.exact.size) row += std::to_string(*entry.exact.size);
    row += ",";
    if (entry.exact.mtime) row += IsoTime(*entry.exact.mtime, entry.exact.mtimeNanos);
    row += "," + entry.exact.sha256 + "\r\n";
    out_.Put(row);
  }

  static std::string MtreeData(const Entry& entry) {
    std::string data;
    if (entry.exact.size && !entry.folder) data += " size=" + std::to_string(*entry.exact.size);
    if (entry.exact.mtime) data += " time=" + MtreeTime(*entry.exact.mtime, entry.exact.mtimeNanos);
    if (!entry.exact.sha256.empty()) data += " sha256digest=" + entry.exact.sha256;
    return data;
  }

  void End() {
    if (options_.format == ExportFormat::Ncdu) {
      // Closes the folder arrays still open, then the top-level array; the Flush then sends
      // whatever the Writer still holds.
      std::string closing(size_t(open_), ']');
      out_.Put(closing + "]\n");
    }
    out_.Flush();
  }

  std::string treeFile_;
  std::string line_;
  Writer out_;
  ExportOptions options_;
  CatalogFlavour flavour_;
  CatalogTree tree_;
  int open_ = 0;
};

}  // namespace

// Exceptions from reading the catalog or from out pass through, and part of the export may already
// have reached out by then.
void ExportCatalog(const std::string& treeFile, const ExportOutput& out,
                   const ExportOptions& options) {
  Exporter(treeFile, out, options).Run();
}

}  // namespace tallyscope::interchange
