// The search key of a name: the text the server's trigram index is built on
// and candidates are selected by. It only narrows; the collection search's
// own matcher decides every hit, so a key must never lose a hit:
//
//   a name's bytes contain the pattern's bytes (ASCII letters folded)
//   => the name's key contains the pattern's key (as characters).
//
// UTF-8 catalogs: the key is the name, A-Z folded, as UTF-8 text (each byte
// of a damaged sequence becomes U+FFFD; whole characters stay where they
// are, so the rule holds for any valid pattern). GB18030 catalogs: the local
// search finds a pattern's bytes even where they begin or end inside a
// double-byte character (a trail byte can be a letter or '\'), which no
// decoded text would show; their key maps each byte to one character
// instead (ASCII as it is, 0x80-0xFF to U+0100-U+017F, letters that the
// trigram index keeps), so byte runs and character runs are the same thing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/text_rules.h"

namespace tallyscope::library {

std::string SearchKey(std::string_view nameBytes, TextEncoding encoding);

// The literal runs a hit's key must contain, as keys: the pattern's bytes in
// the catalog's encoding, folded; with wildcards, every run between '*' and
// '?'. Empty runs are left out, so no run at all means every name is a
// candidate.
std::vector<std::string> PatternKeyRuns(std::string_view catalogPattern, bool wildcards,
                                        TextEncoding encoding);

// A run as a LIKE operand that finds it anywhere: '%', the run with '\', '%'
// and '_' escaped, '%'.
std::string ContainsLikePattern(std::string_view keyRun);

}  // namespace tallyscope::library
