// A catalog written in formats other tools read: ncdu's JSON export (which
// `ncdu -f` browses), CSV for spreadsheets and mtree(5) for checking a disk.
//
// The catalog is read as the browser reads it: the tree file for the folder
// outline, the list file section by section (the k-th header belongs to the
// k-th tree line), so memory holds the outline and one line at a time.
// Names are converted to UTF-8 (GBK catalogs written on Windows included).
// A catalog knows sizes only as size texts ("2KB", "1.12GB"); an export takes
// the exact byte count, time and hash from an ExactDataSource when one is
// given, else the size text's value (ncdu, CSV's "size text" column) or
// nothing (mtree, CSV's exact columns).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "interchange/exact_data.h"

namespace tallyscope::interchange {

enum class ExportFormat { Ncdu, Csv, Mtree };

// The byte count a size text stands for: "2KB" 2048, "    1.12GB"
// 1.12 x 2^30 rounded; -1 for a text that is no size text.
int64_t SizeTextValue(std::string_view sizeText);

struct ExportOptions {
  ExportFormat format = ExportFormat::Ncdu;
  ExactDataSource* exact = nullptr;  // e.g. the record: record_exact_data.h
  int64_t timestamp = 0;             // ncdu's metadata
};

// Where the export's bytes go, in pieces; throws when they cannot be written.
using ExportOutput = std::function<void(std::string_view bytes)>;

// Writes the catalog whose tree file is `treeFile` to `out`. Throws
// CatalogError when the catalog cannot be read, and what `out` throws.
void ExportCatalog(const std::string& treeFile, const ExportOutput& out,
                   const ExportOptions& options);

}  // namespace tallyscope::interchange
