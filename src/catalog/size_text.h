// The size text written after every name in a catalog: "0KB", "1024KB",
// "1MB".."1024MB", then "    1.00GB" and up (%8.2f of gigabytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyscope {

// The decimal separator of the user's numeric locale (LC_NUMERIC as the
// environment sets it), read once: "." in the C locale, "," in de_DE.
const std::string& RegionalDecimalSeparator();
// The same, read from the environment now (LC_ALL, LC_NUMERIC, LANG); "."
// when the locale named there is not installed.
std::string DecimalSeparatorOfEnvironment();

// bytes >= 0. Gigabytes are rounded twice, to 1/10000 and then to 1/100,
// ties to even both times, exactly as the format has always done.
std::string FormatSizeText(int64_t bytes, std::string_view decimalSeparator);
std::string FormatSizeText(int64_t bytes);
// Appends FormatSizeText(bytes) to `out` (the writer's way: no allocation
// for the usual sizes).
void AppendSizeText(std::string& out, int64_t bytes);

}  // namespace tallyscope
