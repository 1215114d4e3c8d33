// Names of ZIP members, as UTF-8 for the catalog.
//
// Archives carry names in whatever code page their maker used. A name is
// taken as UTF-8 when it is valid UTF-8 (which every name flagged as UTF-8
// should be); otherwise as GB18030 when it decodes as such, for archives made
// on Chinese Windows; otherwise as CP437, the format's own code page, which
// decodes any bytes.
#pragma once

#include <string>
#include <string_view>

namespace tallyscope::shell {

std::string ZipNameToUtf8(std::string_view raw);

// Strict conversion to UTF-8 through iconv: false when the bytes do not
// decode whole in `fromCode`.
bool DecodeStrictly(std::string_view bytes, const char* fromCode, std::string& utf8);

}  // namespace tallyscope::shell
