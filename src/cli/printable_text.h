// What tallyscope-cli lets reach a terminal. Names come from catalogs that may
// be hand-made or damaged, and paths from the file system; a name holding
// ESC ] 0 ; ... BEL would retitle the terminal, others could move the cursor
// over earlier lines or hide text. So everything the program writes, to a
// terminal or not, is text of this form:
// - UTF-8 stays as it is (GBK names are converted to it before printing);
// - a control character (U+0000 to U+001F but TAB and LF, U+007F, and the C1
//   controls U+0080 to U+009F) becomes '?', as the catalog writer writes
//   control characters inside names;
// - a byte that is no part of UTF-8 becomes U+FFFD, as bytes do that a GBK
//   catalog cannot convert.
// TAB and LF stay because the output's own fields and lines are made of them,
// and neither moves the cursor anywhere a terminal had not written. Names
// never hold an LF (it ends a catalog line); a TAB inside a hand-made name
// does stay a TAB.
//
// The rule holds whether or not the output is a terminal: the same bytes on a
// terminal, in a pipe to less -R and in a file read with cat later. Catalogs
// the program writes hold no control characters, so their output is the
// same as ever.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tallyscope::cli {

// Turns bytes into printable text piece by piece: a UTF-8 character cut at the
// end of one piece is completed by the next.
class PrintableFilter {
 public:
  // Appends the printable form of bytes to out.
  void Append(std::string_view bytes, std::string& out);
  // Ends the text: a character left incomplete becomes U+FFFD per byte.
  void Finish(std::string& out);
  bool HoldsCutCharacter() const { return !pending_.empty(); }

 private:
  std::string pending_;  // the start of a character cut at the end of a piece
};

std::string PrintableText(std::string_view bytes);

// A stream that writes the printable form of what it is given to the file
// descriptor fd, buffered as the standard stream of that descriptor is (lines
// on a terminal, blocks elsewhere; none for stderr). Null when none can be
// made.
FILE* OpenPrintableStream(int fd);

}  // namespace tallyscope::cli
