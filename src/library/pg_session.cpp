/*
 * Wraps libpq for the library: Session opens one connection and turns every failed call into a
 * LibraryError through Fail, which frees the failed result first. Query sends parameters through
 * Bind and asks for binary results, which Result owns and frees, and Result::integer decodes their
 * big-endian numbers. Stream calls StartStream, then NextStreamRow until it yields nothing, and
 * the streaming_ flag tells NextStreamRow whether results remain to be read. A COPY needs
 * BeginCopy, any number of PutCopy calls, then EndCopy or AbortCopy, and is fed bytes that
 * CopyRows lays out in the binary COPY format.
 */
#include "library/pg_session.h"

#include <libpq-fe.h>

#include <cstring>

namespace tallyscope::library {
namespace {

// Drops the trailing newlines and spaces that end libpq's messages, so "abc \n" becomes "abc"; a
// null pointer gives an empty string.
std::string Trimmed(const char* text) {
  std::string message = text != nullptr ? text : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

// Appends the low bytes of value, most significant first: value 0x0102 with bytes 2 appends 0x01
// then 0x02, and any higher bytes are dropped.
void PutBigEndian(std::string& out, uint64_t value, int bytes) {
  for (int k = bytes - 1; k >= 0; --k) out += char((value >> (8 * k)) & 0xFF);
}

}  // namespace

bool ConnectionHasPassword(const std::string& connection) {
  // A text with no '=' that does not start with "postgres", as URIs do, is taken as a service
  // name, which cannot carry a password, so it is not parsed.
  if (connection.find('=') == std::string::npos && !connection.starts_with("postgres")) return false;
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(connection.c_str(), &error);
  if (options == nullptr) {
    PQfreemem(error);
    return false;  // libpq will refuse it with its own message
  }
  bool found = false;
  // The option array ends at the entry whose keyword is null; a password option with an empty
  // value counts as none.
  for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    if (std::string_view(option->keyword) == "password" && option->val != nullptr && *option->val != 0) {
      found = true;
    }
  }
  PQconninfoFree(options);
  return found;
}

Result::~Result() {
  if (result_ != nullptr) PQclear(result_);
}

// Frees the held result before taking the other's and leaves the other empty, so that only one
// destructor clears each result; self-assignment changes nothing.
Result& Result::operator=(Result&& other) noexcept {
  if (this != &other) {
    if (result_ != nullptr) PQclear(result_);
    result_ = other.result_;
    other.result_ = nullptr;
  }
  return *this;
}

int Result::rows() const { return result_ != nullptr ? PQntuples(result_) : 0; }

bool Result::null(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }

// row and column must lie within the result; the view points into the result and is valid only
// while this Result holds it.
std::string_view Result::text(int row, int column) const {
  return std::string_view(PQgetvalue(result_, row, column), size_t(PQgetlength(result_, row, column)));
}

// Decodes a big-endian field of up to 8 bytes: the two bytes 0xFF 0xFE give 0xFFFE, and since the
// first byte's top bit is set, every bit above the 16th is set too, giving -2.
int64_t Result::integer(int row, int column) const {
  const std::string_view bytes = text(row, column);
  uint64_t value = 0;
  for (const char byte : bytes) value = (value << 8) | uint8_t(byte);
  // Sign-extend the narrower integer types.
  if (bytes.size() < 8 && !bytes.empty() && (uint8_t(bytes[0]) & 0x80) != 0) {
    value |= ~uint64_t(0) << (8 * bytes.size());
  }
  return int64_t(value);
}

Session::Session(const std::string& connection) {
  // A connection string or a service name; expand_dbname makes a plain word
  // a database name, so a service is passed as "service=NAME".
  const bool isConnectionString =
      connection.empty() || connection.find('=') != std::string::npos ||
      connection.starts_with("postgresql://") || connection.starts_with("postgres://");
  // A plain word such as catalogs becomes service=catalogs, while an empty text stays empty, so
  // that libpq falls back to its own defaults.
  const std::string conninfo = isConnectionString ? connection : "service=" + connection;
  // Names, patterns and keys travel as UTF-8 or bytea whatever the server's
  // own settings are; no notices of "IF NOT EXISTS"; no JIT compilation,
  // which a search's index reads of many ranges set off by their row
  // estimates and which took longer than the reads. Set at connection, not
  // by statements, which would cost a round trip each. The connection text
  // comes last, so that what it says overrides these (client_encoding
  // aside, which is set again below when it does).
  const char* keys[] = {"application_name", "options", "client_encoding", "dbname", nullptr};
  const char* values[] = {"tallyscope", "-c client_min_messages=warning -c jit=off", "UTF8", conninfo.c_str(), nullptr};
  conn_ = PQconnectdbParams(keys, values, /*expand_dbname=*/1);
  // libpq returns null here only when it cannot allocate the connection object.
  if (conn_ == nullptr) throw LibraryError("out of memory");
  if (PQstatus(conn_) != CONNECTION_OK) {
    // The message is copied out before PQfinish, because it lives inside the connection object
    // that a failed connection must still free.
    const std::string message = Trimmed(PQerrorMessage(conn_));
    PQfinish(conn_);
    conn_ = nullptr;
    throw LibraryError(message);
  }
  if (std::string_view(pg_encoding_to_char(PQclientEncoding(conn_))) != "UTF8") {
    Execute("SET client_encoding = 'UTF8'");
  }
}

Session::~Session() {
  if (conn_ != nullptr) PQfinish(conn_);
}

// Takes ownership of result and frees it before throwing. A null result, or one without a message,
// falls back to the connection's last error, and the SQLSTATE stays empty when none was sent.
void Session::Fail(pg_result* result) {
  std::string state;
  std::string message;
  if (result != nullptr) {
    if (const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE)) state = code;
    message = Trimmed(PQresultErrorMessage(result));
    PQclear(result);
  }
  if (message.empty()) message = Trimmed(PQerrorMessage(conn_));
  throw LibraryError(message, state);
}

namespace {

// Parallel arrays in the layout that PQexecParams and PQsendQueryParams take, one entry per
// parameter.
struct Bound {
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  std::vector<unsigned> types;  // 0: let the server decide; 17: bytea
};

// The values point into the strings held by params, so params must outlive every use of the
// returned Bound. Text goes in text format with its type left to the server; Bytes go in binary
// format typed as bytea; a Null sends a null pointer, which the server reads as SQL NULL.
Bound Bind(const std::vector<Param>& params) {
  Bound bound;
  for (const Param& param : params) {
    bound.values.push_back(param.kind == Param::Kind::Null ? nullptr : param.value.data());
    bound.lengths.push_back(int(param.value.size()));
    bound.formats.push_back(param.kind == Param::Kind::Bytes ? 1 : 0);
    bound.types.push_back(param.kind == Param::Kind::Bytes ? 17u : 0u);
  }
  return bound;
}

}  // namespace

Result Session::Query(std::string_view sql, const std::vector<Param>& params) {
  // libpq needs a NUL-terminated statement, hence the copy.
  const std::string statement(sql);
  const Bound bound = Bind(params);
  pg_result* result =
      PQexecParams(conn_, statement.c_str(), int(params.size()), bound.types.data(), bound.values.data(),
                   bound.lengths.data(), bound.formats.data(), /*resultFormat=*/1);
  // A null result from libpq counts as fatal, so Fail reports the connection's own message; every
  // column comes back in binary, as resultFormat is 1.
  const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(result);
  return Result(result);
}

// Sends without waiting for rows. Single-row mode has to be switched on right after the send and
// before any result is read. A failed send throws and leaves streaming_ false.
void Session::StartStream(std::string_view sql, const std::vector<Param>& params) {
  const std::string statement(sql);
  const Bound bound = Bind(params);
  if (PQsendQueryParams(conn_, statement.c_str(), int(params.size()), bound.types.data(),
                        bound.values.data(), bound.lengths.data(), bound.formats.data(), 1) == 0) {
    Fail(nullptr);
  }
  PQsetSingleRowMode(conn_);
  streaming_ = true;
}

// Returns one-row results until the statement ends. The closing zero-row TUPLES_OK, or a
// COMMAND_OK, is freed and the loop goes on until libpq returns null; that clears streaming_, so
// later calls return nothing at once.
std::optional<Result> Session::NextStreamRow() {
  while (streaming_) {
    pg_result* result = PQgetResult(conn_);
    if (result == nullptr) {
      streaming_ = false;
      break;
    }
    switch (PQresultStatus(result)) {
      case PGRES_SINGLE_TUPLE:
        return Result(result);
      case PGRES_TUPLES_OK:
      case PGRES_COMMAND_OK:
        PQclear(result);
        break;
      default:
        // Drain what is left so that the session stays usable.
        while (pg_result* rest = PQgetResult(conn_)) PQclear(rest);
        streaming_ = false;
        Fail(result);
    }
  }
  return std::nullopt;
}

void Session::BeginCopy(std::string_view sql) {
  const std::string statement(sql);
  pg_result* result = PQexec(conn_, statement.c_str());
  // PQexec returns once the server waits for data; any status other than COPY_IN is a failure.
  if (result == nullptr || PQresultStatus(result) != PGRES_COPY_IN) Fail(result);
  PQclear(result);
}

void Session::PutCopy(std::string_view bytes) {
  if (bytes.empty()) return;
  // PQputCopyData returns 1 when the bytes were queued; any other value throws with the
  // connection's message.
  if (PQputCopyData(conn_, bytes.data(), int(bytes.size())) != 1) Fail(nullptr);
}

// Sends the end of data, then reads the COPY's final result; the count in its command tag (for
// example "COPY 1200" gives 1200) is returned. The remaining results are read and freed, so the
// connection is idle for the next statement.
int64_t Session::EndCopy() {
  if (PQputCopyEnd(conn_, nullptr) != 1) Fail(nullptr);
  pg_result* result = PQgetResult(conn_);
  if (result == nullptr || PQresultStatus(result) != PGRES_COMMAND_OK) {
    while (pg_result* rest = PQgetResult(conn_)) PQclear(rest);
    Fail(result);
  }
  const int64_t rows = std::strtoll(PQcmdTuples(result), nullptr, 10);
  PQclear(result);
  while (pg_result* rest = PQgetResult(conn_)) PQclear(rest);
  return rows;
}

void Session::AbortCopy() {
  // Giving PQputCopyEnd an error text makes the server fail the COPY. The error result this
  // produces is drained and not thrown. When the end cannot be sent at all, nothing is read.
  if (PQputCopyEnd(conn_, "publishing stopped") == 1) {
    while (pg_result* rest = PQgetResult(conn_)) PQclear(rest);
  }
}

std::string Session::user() const { return PQuser(conn_); }

// The header is the signature, then a zero 32-bit flags word and a zero-length header extension.
CopyRows::CopyRows() {
  static constexpr char kSignature[] = "PGCOPY\n\377\r\n";
  // The length 11 also takes the array's terminating zero byte, which the signature needs;
  // appending it as a C string would stop before that byte.
  buffer_.append(kSignature, 11);
  PutBigEndian(buffer_, 0, 4);  // flags
  PutBigEndian(buffer_, 0, 4);  // header extension
}

// The field count is a 16-bit big-endian number, and exactly that many fields must follow.
void CopyRows::BeginRow(int16_t fields) { PutBigEndian(buffer_, uint16_t(fields), 2); }

// Each field is a 32-bit length followed by its bytes, so 1 becomes 00 00 00 04 00 00 00 01.
void CopyRows::Int32(int32_t value) {
  PutBigEndian(buffer_, 4, 4);
  PutBigEndian(buffer_, uint32_t(value), 4);
}

void CopyRows::Int64(int64_t value) {
  PutBigEndian(buffer_, 8, 4);
  PutBigEndian(buffer_, uint64_t(value), 8);
}

void CopyRows::Bytes(std::string_view bytes) {
  PutBigEndian(buffer_, uint32_t(bytes.size()), 4);
  buffer_.append(bytes);
}

// A length of -1, all ones, marks a null field with no bytes after it.
void CopyRows::Null() { PutBigEndian(buffer_, 0xFFFFFFFFu, 4); }

// The trailer is a field count of -1, written as 0xFFFF.
void CopyRows::End() { PutBigEndian(buffer_, 0xFFFF, 2); }

}  // namespace tallyscope::library
