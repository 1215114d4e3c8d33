/*
 * Reads an ncdu JSON export as one stream and reports its entries to a handler as they are met. A
 * byte source (a file descriptor or an in-memory string) fills the Reader's buffer, sized by the
 * source's piece size; the Reader turns the bytes into JSON tokens and keeps line and column for
 * messages. ExportParser walks the export's top array: major version 1, a minor version, a skipped
 * metadata object, then the scanned folder. It calls BeginFolder, File and EndFolder in the order
 * the export nests them. Every failure, including a handler's NcduRejected refusal, becomes an
 * NcduError at the position of the token at fault.
 */
#include "interchange/ncdu_json.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "catalog/error_text.h"

namespace tallyscope::interchange {

// Retries a read that a signal interrupts. A result of 0 is passed on as the end of input; any
// other error throws with the source's name.
size_t FdByteSource::Read(char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return size_t(n);
    if (errno != EINTR) {
      throw std::runtime_error("Cannot read \"" + name_ + "\". " + SystemErrorText(errno));
    }
  }
}

// Hands out the rest of the string in pieces no larger than `size` and drops what it hands out.
// Once the string is empty it gives 0, which Reader::Fill takes as the end.
size_t StringByteSource::Read(char* buffer, size_t size) {
  const size_t n = std::min(size, text_.size());
  std::memcpy(buffer, text_.data(), n);
  text_.remove_prefix(n);
  return n;
}

namespace {

// Begin is the token before anything is read; End is given at the end of input, so a caller
// expecting a value fails there.
enum class Token { Begin, ArrayOpen, ArrayClose, ObjectOpen, ObjectClose, Colon, Comma, String,
                   Number, True, False, Null, End };

// A value nested deeper than this inside a key we do not know is refused:
// no writer nests its own additions like that.
constexpr size_t kMaxSkippedDepth = 1000;

// A pull tokenizer. token_ and text_ hold the last token read, and tokenLine_ and tokenColumn_
// hold where it began, which is what Fail reports. Columns count bytes, not characters.
class Reader {
 public:
  Reader(ByteSource& source, std::string_view sourceName) : source_(source), name_(sourceName) {
    // A piece size of 0 still gives a one-byte buffer, so Read always has room.
    buffer_.resize(std::max<size_t>(source.PieceSize(), 1));
  }

  // Points at the start of the last token, not at the read position; FailHere and the string
  // checks move the position first when the fault lies inside a token.
  [[noreturn]] void Fail(const std::string& problem) const {
    throw NcduError(name_ + ": line " + std::to_string(tokenLine_) + ", column " +
                        std::to_string(tokenColumn_) + ": " + problem,
                    tokenLine_, tokenColumn_);
  }

  Token Next() {
    SkipBlanks();
    tokenLine_ = line_;
    tokenColumn_ = column_;
    const int c = Peek();
    // Running out of input is a token, not a failure; each caller decides whether End is allowed
    // where it stands.
    if (c < 0) return token_ = Token::End;
    switch (c) {
      case '[': Take(); return token_ = Token::ArrayOpen;
      case ']': Take(); return token_ = Token::ArrayClose;
      case '{': Take(); return token_ = Token::ObjectOpen;
      case '}': Take(); return token_ = Token::ObjectClose;
      case ':': Take(); return token_ = Token::Colon;
      case ',': Take(); return token_ = Token::Comma;
      case '"': ReadString(); return token_ = Token::String;
      case 't': Word("true"); return token_ = Token::True;
      case 'f': Word("false"); return token_ = Token::False;
      case 'n': Word("null"); return token_ = Token::Null;
      default:
        // Only the first character is checked here; ReadNumber takes any run of number characters
        // and WholeNumber judges it.
        if (c == '-' || (c >= '0' && c <= '9')) {
          ReadNumber();
          return token_ = Token::Number;
        }
        Fail(std::string("unexpected ") + Describe(c));
    }
  }

  // Only blanks are left.
  bool AtEnd() {
    // Records the position so that "more after the end" points at the first byte that is not a
    // blank.
    SkipBlanks();
    tokenLine_ = line_;
    tokenColumn_ = column_;
    return Peek() < 0;
  }

  const std::string& Text() const { return text_; }
  Token Current() const { return token_; }

  // The number just read as a whole number, or a failure naming `what`.
  // ncdu keeps times unsigned, so one before 1970 comes as 2^64 minus its
  // distance from 1970: with `wrapsUnsigned`, numbers up to 2^64 - 1 are
  // taken back to the negative time they stand for.
  int64_t WholeNumber(const char* what, bool allowNegative, bool wrapsUnsigned = false) const {
    std::string_view digits = text_;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos ||
        (negative && !allowNegative)) {
      Fail(std::string(what) + " is not a whole number of 0 or more: " + text_);
    }
    // With wrapsUnsigned, "18446744073709551615" (2^64 - 1) passes and is taken modulo 2^64 into
    // int64_t as -1, one second before 1970. Negative numbers are held to INT64_MAX, so
    // -9223372036854775808 is refused as too large.
    const uint64_t largest = wrapsUnsigned && !negative
                                 ? std::numeric_limits<uint64_t>::max()
                                 : uint64_t(std::numeric_limits<int64_t>::max());
    uint64_t value = 0;
    for (char d : digits) {
      const uint64_t digit = uint64_t(d - '0');
      // Checks value * 10 + digit <= largest without overflowing. With largest =
      // 9223372036854775807 and value = 922337203685477580, digit 8 gives (…807 - 8) / 10 = …579 <
      // value, so it fails; digit 7 gives …580, not below value, so it passes.
      if (value > (largest - digit) / 10) {
        Fail(std::string(what) + " is too large: " + text_);
      }
      value = value * 10 + digit;
    }
    return negative ? -int64_t(value) : int64_t(value);
  }

  // Skips the value whose first token was just read.
  void SkipValue() {
    // An explicit stack instead of recursion, capped at kMaxSkippedDepth, so a deeply nested
    // unknown value costs bounded memory and cannot exhaust the call stack.
    std::vector<char> open;  // the brackets to close, innermost last
    for (;;) {
      switch (token_) {
        case Token::ArrayOpen:
        case Token::ObjectOpen:
          if (open.size() >= kMaxSkippedDepth) Fail("value nested too deeply");
          open.push_back(token_ == Token::ArrayOpen ? ']' : '}');
          Next();
          // Empty container: going round again lands in the closing case, which pops the bracket
          // just pushed.
          if (token_ == Token::ArrayClose || token_ == Token::ObjectClose) continue;
          // An object's first member starts with a key; ExpectKey leaves its value's first token
          // current for the next round.
          if (open.back() == '}') ExpectKey();
          continue;
        case Token::ArrayClose:
        case Token::ObjectClose:
          // The closing bracket must match the innermost open one, so "[1}" is refused.
          if (open.empty() || (token_ == Token::ArrayClose) != (open.back() == ']')) {
            Fail("unexpected closing bracket");
          }
          open.pop_back();
          break;
        case Token::String:
        case Token::Number:
        case Token::True:
        case Token::False:
        case Token::Null:
          break;
        default:
          Fail("expected a value");
      }
      // The value is done. Its last token stays current and the caller reads on from there.
      if (open.empty()) return;
      Next();
      if (token_ == Token::Comma) {
        Next();
        if (open.back() == '}') ExpectKey();
        // Refuses a trailing comma such as "[1,]" or "{\"a\":1,}".
        if (token_ == Token::ArrayClose || token_ == Token::ObjectClose) Fail("expected a value");
      } else if (token_ != Token::ArrayClose && token_ != Token::ObjectClose) {
        Fail("expected \",\" or a closing bracket");
      }
    }
  }

  // An info object as ncdu and gdu write it, its "{" just read and all of
  // it in the buffer: no blanks, keys and strings without escapes or control
  // bytes, values that are strings, whole numbers of at most 18 digits, true
  // or false. Fills `entry` (its name and mark pointing into the buffer, valid
  // until the next token is read) and gives true, the closing "}" read; for
  // anything else it reads nothing and gives false, leaving the object to the
  // token-by-token reading with its exact messages.
  bool FastInfo(NcduEntry& entry) {
    // Looks only at what is already in the buffer. An object that runs past the buffer's end makes
    // some check reach `end` and give false, and pos_, line_ and column_ stay untouched, so the
    // slow path starts at the same place.
    const char* const start = buffer_.data() + pos_;
    const char* const end = buffer_.data() + end_;
    const char* p = start;
    NcduEntry e;
    bool named = false;
    for (;;) {
      std::string_view key;
      if (!FastString(p, end, key) || p == end || *p != ':') return false;
      ++p;
      if (p == end) return false;
      std::string_view text;
      // -1 marks "not a number": the digit loop below can only give 0 or more.
      int64_t number = -1;
      int flag = -1;
      const char c = *p;
      if (c == '"') {
        if (!FastString(p, end, text)) return false;
      } else if (c >= '0' && c <= '9') {
        const char* digits = p;
        number = 0;
        while (p < end && *p >= '0' && *p <= '9') {
          // At most 18 digits, so the value stays below 10^18 and cannot overflow int64_t; a
          // 19-digit number goes to the slow path and WholeNumber's range check.
          if (p - digits == 18) return false;
          number = number * 10 + (*p++ - '0');
        }
      } else if (c == 't' && end - p >= 4 && std::memcmp(p, "true", 4) == 0) {
        flag = 1;
        p += 4;
      } else if (c == 'f' && end - p >= 5 && std::memcmp(p, "false", 5) == 0) {
        flag = 0;
        p += 5;
      } else {
        return false;
      }
      // The value must be followed at once by "," or "}". A blank or newline makes the fast path
      // decline, so no line count is needed inside it.
      if (p == end || (*p != ',' && *p != '}')) return false;
      const bool isText = c == '"';
      const bool isNumber = number >= 0;
      // Keys are told apart by length first. Keys not known here are ignored when their value is
      // simple, and a repeated key keeps its last value, as in the slow path.
      switch (key.size()) {
        case 4:
          if (key == "name") {
            if (!isText) return false;
            e.name = text;
            named = true;
          }
          break;
        case 5:
          if (key == "asize" || key == "mtime") {
            if (!isNumber) return false;
            (key[0] == 'a' ? e.asize : e.mtime) = number;
          }
          break;
        case 6:
          if (key == "notreg") {
            if (flag < 0) return false;
            e.notRegular = flag == 1;
          }
          break;
        case 8:
          if (key == "excluded") {
            if (!isText) return false;
            e.excluded = text;
          }
          break;
        case 10:
          if (key == "read_error") {
            if (flag < 0) return false;
            e.readError = flag == 1;
          }
          break;
        default:
          break;
      }
      // Safe to step over: the byte was just checked to be "," or "}".
      if (*p++ == '}') break;
    }
    // Declining without a name lets the slow path fail with its own message at its exact position.
    if (!named) return false;
    tokenLine_ = line_;  // at the closing "}", where a handler's refusal points
    // The object holds no newline, so the "}" sits on the current line at the current column plus
    // its offset: starting at column 10 with `"name":"a"}` (11 bytes), the "}" is at column 20 and
    // column_ becomes 21.
    tokenColumn_ = column_ + uint64_t(p - 1 - start);
    column_ += uint64_t(p - start);
    pos_ = size_t(p - buffer_.data());
    token_ = Token::ObjectClose;
    // The views in `e` point into buffer_, which the next Fill overwrites.
    entry = e;
    return true;
  }

  // In an object, at a key: reads the key and the colon, then the value's
  // first token.
  void ExpectKey() {
    if (token_ != Token::String) Fail("expected a key in quotes");
    if (Next() != Token::Colon) Fail("expected \":\" after a key");
    Next();
  }

 private:
  int Peek() {
    // Gives the byte as 0 to 255, so bytes 0x80 and above are never mistaken for the end, which is
    // -1.
    if (pos_ == end_ && !Fill()) return -1;
    return static_cast<unsigned char>(buffer_[pos_]);
  }
  int Take() {
    const int c = Peek();
    if (c < 0) return c;
    ++pos_;
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    return c;
  }
  // Refills only once the buffer is used up. After Read gives 0, atEnd_ stays set and the source
  // is not read again.
  bool Fill() {
    if (atEnd_) return false;
    pos_ = 0;
    end_ = source_.Read(buffer_.data(), buffer_.size());
    if (end_ == 0) atEnd_ = true;
    return end_ > 0;
  }
  // Straight over the buffer: between tokens is where most bytes are looked at.
  void SkipBlanks() {
    for (;;) {
      while (pos_ < end_) {
        const char c = buffer_[pos_];
        if (c == ' ' || c == '\t' || c == '\r') {
          ++column_;
        } else if (c == '\n') {
          ++line_;
          column_ = 1;
        } else {
          return;
        }
        ++pos_;
      }
      if (!Fill()) return;
    }
  }
  // A string without escapes or control bytes at `p`, quotes included.
  static bool FastString(const char*& p, const char* end, std::string_view& text) {
    if (p == end || *p != '"') return false;
    const char* q = ++p;
    while (q < end) {
      const auto c = static_cast<unsigned char>(*q);
      if (c == '"') break;
      if (c == '\\' || c < 0x20) return false;
      ++q;
    }
    // No closing quote inside the buffer: decline rather than wait for more input.
    if (q == end) return false;
    text = std::string_view(p, size_t(q - p));
    p = q + 1;
    return true;
  }
  // Printable ASCII is quoted and anything else is shown in hexadecimal; a newline, for example,
  // shows as "byte 0x0A".
  static std::string Describe(int c) {
    if (c < 0) return "end of input";
    if (c >= 0x21 && c < 0x7F) return std::string("\"") + char(c) + "\"";
    static const char kHex[] = "0123456789ABCDEF";
    return std::string("byte 0x") + kHex[c >> 4] + kHex[c & 15];
  }
  // Compares byte by byte. A cut-off word such as "tru" at the end of input fails too, since Take
  // then gives -1.
  void Word(const char* word) {
    for (const char* p = word; *p != 0; ++p) {
      if (Take() != *p) Fail(std::string("expected ") + word);
    }
  }
  // Gathers the run across buffer refills and leaves validity to WholeNumber: "1e3" or "1-2"
  // becomes a Number token that WholeNumber then refuses.
  void ReadNumber() {
    text_.clear();
    for (;;) {
      size_t run = pos_;
      while (run < end_) {
        const char c = buffer_[run];
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) break;
        ++run;
      }
      if (text_.size() + (run - pos_) > 64) Fail("number too long");
      text_.append(buffer_.data() + pos_, run - pos_);
      column_ += run - pos_;
      // The run reached the buffer's end, so the number may go on in the next piece.
      const bool more = run == end_;
      pos_ = run;
      if (!more || !Fill()) return;
    }
  }
  int HexDigit() {
    const int c = Take();
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Take has already moved past the bad character; FailHere points back at it.
    FailHere("invalid \\u escape: expected four hexadecimal digits");
  }
  [[noreturn]] void FailHere(const std::string& problem) {
    tokenLine_ = line_;
    tokenColumn_ = column_ > 1 ? column_ - 1 : column_;
    Fail(problem);
  }
  void Append(char c) {
    if (text_.size() >= kMaxNcduStringBytes) Fail("string longer than " + std::to_string(kMaxNcduStringBytes) + " bytes");
    text_ += c;
  }
  // Encodes one code point, at most 0x10FFFF here, as UTF-8: 0xE9 becomes 0xC3 0xA9.
  void AppendUtf8(uint32_t code) {
    if (code < 0x80) {
      Append(char(code));
    } else if (code < 0x800) {
      Append(char(0xC0 | (code >> 6)));
      Append(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      Append(char(0xE0 | (code >> 12)));
      Append(char(0x80 | ((code >> 6) & 0x3F)));
      Append(char(0x80 | (code & 0x3F)));
    } else {
      Append(char(0xF0 | (code >> 18)));
      Append(char(0x80 | ((code >> 12) & 0x3F)));
      Append(char(0x80 | ((code >> 6) & 0x3F)));
      Append(char(0x80 | (code & 0x3F)));
    }
  }
  uint32_t FourHex() {
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i) code = code << 4 | uint32_t(HexDigit());
    return code;
  }
  void ReadString() {
    text_.clear();
    Take();  // the opening quote
    for (;;) {
      // Plain bytes straight from the buffer: most names have no escapes.
      size_t run = pos_;
      while (run < end_) {
        const auto c = static_cast<unsigned char>(buffer_[run]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++run;
      }
      if (run > pos_) {
        // The string is capped before it is appended, so an endless string fails once it passes
        // kMaxNcduStringBytes instead of growing text_.
        if (text_.size() + (run - pos_) > kMaxNcduStringBytes) {
          Fail("string longer than " + std::to_string(kMaxNcduStringBytes) + " bytes");
        }
        text_.append(buffer_.data() + pos_, run - pos_);
        column_ += run - pos_;
        pos_ = run;
      }
      const int c = Peek();
      if (c < 0) FailHere("unterminated string");
      if (c == '"') {
        Take();
        return;
      }
      // The position is taken before the byte is consumed, so the message points at the control
      // byte itself.
      if (c < 0x20) {
        tokenLine_ = line_;
        tokenColumn_ = column_;
        Fail("control byte in a string: " + Describe(c));
      }
      // Only a backslash gets past here; a "continue" would only rescan the buffer.
      if (c != '\\') continue;
      Take();
      const int e = Take();
      switch (e) {
        case '"': Append('"'); break;
        case '\\': Append('\\'); break;
        case '/': Append('/'); break;
        case 'b': Append('\b'); break;
        case 'f': Append('\f'); break;
        case 'n': Append('\n'); break;
        case 'r': Append('\r'); break;
        case 't': Append('\t'); break;
        case 'u': {
          uint32_t code = FourHex();
          if (code >= 0xDC00 && code <= 0xDFFF) FailHere("invalid \\u escape: a lone low surrogate");
          if (code >= 0xD800 && code <= 0xDBFF) {
            if (Take() != '\\' || Take() != 'u') FailHere("invalid \\u escape: a high surrogate alone");
            const uint32_t low = FourHex();
            if (low < 0xDC00 || low > 0xDFFF) FailHere("invalid \\u escape: a high surrogate alone");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(code);
          break;
        }
        default:
          // Take gives -1 when the input ends right after a backslash.
          FailHere(e < 0 ? "unterminated string" : "invalid escape \\" + Describe(e));
      }
    }
  }

  ByteSource& source_;
  std::string name_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool atEnd_ = false;
  uint64_t line_ = 1;
  uint64_t column_ = 1;
  uint64_t tokenLine_ = 1;
  uint64_t tokenColumn_ = 1;
  Token token_ = Token::Begin;
  std::string text_;
};

// Drives a Reader over a whole export. folders_ counts the folders opened and not yet closed, and
// entry_ holds the entry being handed to the handler.
class ExportParser {
 public:
  ExportParser(Reader& reader, NcduHandler& handler) : in_(reader), handler_(handler) {}

  void Run() {
    if (in_.Next() != Token::ArrayOpen) in_.Fail("not an ncdu export: expected \"[\"");
    // Only major version 1 is read; the minor version is only checked to be a whole number.
    if (in_.Next() != Token::Number || in_.WholeNumber("the major version", false) != 1) {
      in_.Fail("not an ncdu export of major version 1");
    }
    Expect(Token::Comma, "\",\"");
    if (in_.Next() != Token::Number) in_.Fail("expected the minor version");
    in_.WholeNumber("the minor version", false);
    Expect(Token::Comma, "\",\"");
    if (in_.Next() != Token::ObjectOpen) in_.Fail("expected the metadata object");
    // The metadata object is read as JSON and skipped whole.
    in_.SkipValue();
    Expect(Token::Comma, "\",\" and the scanned folder");
    in_.Next();
    // If the scanned folder is a plain object, folders_ stays 0 and everything after it is treated
    // as trailing values.
    Entry();
    // depth follows folders_; at 0 the parser is back in the top array.
    uint64_t depth = folders_;
    for (;;) {
      const Token t = in_.Next();
      if (depth > 0) {
        if (t == Token::Comma) {
          in_.Next();
          Entry();
          depth = folders_;
        } else if (t == Token::ArrayClose) {
          // Each "]" that closes a folder gets one EndFolder, innermost first.
          handler_.EndFolder();
          depth = --folders_;
        } else {
          in_.Fail("expected \",\" or \"]\" in a folder");
        }
      } else if (t == Token::Comma) {
        in_.Next();
        // Values after the scanned folder are skipped, checked only for being well-formed JSON.
        in_.SkipValue();
      } else if (t == Token::ArrayClose) {
        break;
      } else {
        in_.Fail("expected \",\" or \"]\" after the scanned folder");
      }
    }
    if (!in_.AtEnd()) in_.Fail("more after the end of the export");
  }

 private:
  void Expect(Token token, const char* what) {
    if (in_.Next() != token) in_.Fail(std::string("expected ") + what);
  }

  // At the first token of an entry.
  void Entry() {
    const Token t = in_.Current();
    if (t == Token::ArrayOpen) {
      if (in_.Next() != Token::ObjectOpen) in_.Fail("expected a folder's info object");
      Info();
      try {
        handler_.BeginFolder(entry_);
      } catch (const NcduRejected& rejected) {
        // A refusal points at the info object's closing "}", the last token read.
        in_.Fail(rejected.what());
      }
      ++folders_;
    } else if (t == Token::ObjectOpen) {
      Info();
      try {
        handler_.File(entry_);
      } catch (const NcduRejected& rejected) {
        in_.Fail(rejected.what());
      }
    } else {
      in_.Fail("expected an entry (\"{\" or \"[\")");
    }
  }

  // Reads an info object, its "{" just read.
  void Info() {
    // The fast path fills entry_ itself and returns with the "}" read; otherwise nothing has been
    // consumed.
    if (in_.FastInfo(entry_)) return;
    // Resets the fields so that keys missing here do not carry values over from the previous
    // entry.
    entry_ = NcduEntry{};
    name_.clear();
    excluded_.clear();
    bool named = false;
    Token t = in_.Next();
    if (t != Token::ObjectClose) {
      for (;;) {
        if (t != Token::String) in_.Fail("expected a key in quotes");
        // The key is copied because the next token overwrites the Reader's text.
        key_ = in_.Text();
        if (in_.Next() != Token::Colon) in_.Fail("expected \":\" after a key");
        const Token value = in_.Next();
        if (key_ == "name") {
          if (value != Token::String) in_.Fail("\"name\" is not a string");
          name_ = in_.Text();
          named = true;
        } else if (key_ == "asize") {
          if (value != Token::Number) in_.Fail("\"asize\" is not a number");
          entry_.asize = in_.WholeNumber("\"asize\"", false);
        } else if (key_ == "mtime") {
          if (value != Token::Number) in_.Fail("\"mtime\" is not a number");
          // mtime may be negative and may wrap as described in WholeNumber.
          entry_.mtime = in_.WholeNumber("\"mtime\"", true, true);
        } else if (key_ == "read_error" || key_ == "notreg") {
          if (value != Token::True && value != Token::False) in_.Fail("\"" + key_ + "\" is not true or false");
          (key_ == "notreg" ? entry_.notRegular : entry_.readError) = value == Token::True;
        } else if (key_ == "excluded") {
          if (value != Token::String) in_.Fail("\"excluded\" is not a string");
          excluded_ = in_.Text();
        } else {
          // Any other key's value, nested or not, is skipped.
          in_.SkipValue();
        }
        t = in_.Next();
        if (t == Token::ObjectClose) break;
        if (t != Token::Comma) in_.Fail("expected \",\" or \"}\" in an info object");
        t = in_.Next();
      }
    }
    if (!named) in_.Fail("an entry without a \"name\"");
    entry_.name = name_;
    entry_.excluded = excluded_;
  }

  Reader& in_;
  NcduHandler& handler_;
  NcduEntry entry_;
  std::string name_;
  std::string excluded_;
  std::string key_;
  uint64_t folders_ = 0;
};

}  // namespace

// One pass over the source. The handler is called as the reading goes, so it may already have
// received entries when a later fault throws.
void ReadNcduExport(ByteSource& source, std::string_view sourceName, NcduHandler& handler) {
  Reader reader(source, sourceName);
  ExportParser parser(reader, handler);
  parser.Run();
}

}  // namespace tallyscope::interchange
