// Saving search results: the pane's lines as an RTF document or as plain
// text. Qt-free; the find window runs it on its worker.
//
// Plain text is the lines' own bytes in the catalog's encoding, each followed
// by CR LF, with no header or byte-order mark. RTF carries the pane's font
// and colour (see rtf_writer.h); its lines are converted for it. Either file
// replaces the target only when it has been written whole.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "catalog/text_rules.h"

namespace tallyscope {

enum class ResultFormat { Rtf, PlainText };

// Calls its argument with every line, in order, without line ends; stops
// when it returns false.
using ResultLines = std::function<void(const std::function<bool(std::string_view)>&)>;

// Throws CatalogError("Cannot create file ...") when the file cannot be
// created or written. Returns false, leaving any earlier file as it was,
// when the stop flag ended the writing.
bool SaveResults(const std::string& path, ResultFormat format, TextEncoding encoding,
                 const ResultLines& lines, const std::atomic<bool>* stop = nullptr);

}  // namespace tallyscope
