// A connection to the library's PostgreSQL server over libpq, and the few
// ways the library talks to it: parameterised statements (no name or pattern
// is ever pasted into SQL text), binary COPY in, and rows streamed one at a
// time.
//
// The server is named by a libpq connection string or service name; libpq
// itself finds the password (password file, service file, PGPASSWORD) and
// applies sslmode and the other settings, so nothing here handles secrets.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace tallyscope::library {

// A failure reported by the server or by libpq; the text is libpq's, which
// names the cause (refused, no such role, permission denied, ...).
class LibraryError : public std::runtime_error {
 public:
  LibraryError(const std::string& message, std::string sqlState = {})
      : std::runtime_error(message), sqlState_(std::move(sqlState)) {}
  // The five-character SQLSTATE, empty when the server sent none.
  const std::string& sqlState() const { return sqlState_; }

 private:
  std::string sqlState_;
};

// One statement parameter, sent as binary bytes (bytea) or as text; null when
// absent.
struct Param {
  enum class Kind { Text, Bytes, Null };
  Kind kind = Kind::Null;
  std::string value;

  static Param Text(std::string_view text) { return {Kind::Text, std::string(text)}; }
  static Param Bytes(std::string_view bytes) { return {Kind::Bytes, std::string(bytes)}; }
  static Param Int(int64_t number) { return {Kind::Text, std::to_string(number)}; }
  static Param Null() { return {}; }
};

// Whether a connection text carries a password, which would show in the
// process list, in shell histories and in settings files: passwords belong
// in libpq's password file, service file or environment.
bool ConnectionHasPassword(const std::string& connection);

class Result {
 public:
  explicit Result(pg_result* result = nullptr) : result_(result) {}
  ~Result();
  Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
  Result& operator=(Result&& other) noexcept;

  int rows() const;
  bool null(int row, int column) const;
  // The field's bytes: text as sent, bytea raw (results are asked for in
  // text form for text columns and decoded for bytea, see Session::Query).
  std::string_view text(int row, int column) const;
  int64_t integer(int row, int column) const;

 private:
  pg_result* result_;
};

class Session {
 public:
  // Empty: libpq's defaults (PGHOST, PGSERVICE, ... or the local socket).
  explicit Session(const std::string& connection);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs a statement; throws LibraryError on failure. Results come in
  // binary form, so bytea fields are the raw bytes and numbers are
  // big-endian (use Result::integer).
  Result Query(std::string_view sql, const std::vector<Param>& params = {});
  void Execute(std::string_view sql, const std::vector<Param>& params = {}) { Query(sql, params); }

  // Rows of one statement delivered one by one as the server sends them;
  // row(result) is called with a one-row result. The statement must be
  // the only one running on this session.
  template <typename RowSink>
  void Stream(std::string_view sql, const std::vector<Param>& params, RowSink&& row) {
    StartStream(sql, params);
    while (std::optional<Result> next = NextStreamRow()) row(*next);
  }

  // COPY ... FROM STDIN (FORMAT binary): Begin, Put any number of times
  // (whole or partial rows), End, which gives the rows copied.
  void BeginCopy(std::string_view sql);
  void PutCopy(std::string_view bytes);
  int64_t EndCopy();
  // Ends a COPY in progress as failed (the transaction is then aborted).
  void AbortCopy();

  std::string user() const;

 private:
  void StartStream(std::string_view sql, const std::vector<Param>& params);
  std::optional<Result> NextStreamRow();
  [[noreturn]] void Fail(pg_result* result);

  pg_conn* conn_ = nullptr;
  bool streaming_ = false;
};

// Binary COPY rows: each row a field count, then per field a length and the
// bytes, integers big-endian.
class CopyRows {
 public:
  CopyRows();  // starts with the binary COPY signature
  void BeginRow(int16_t fields);
  void Int32(int32_t value);
  void Int64(int64_t value);
  void Bytes(std::string_view bytes);
  void Null();
  // Call once after the last row.
  void End();

  std::string& buffer() { return buffer_; }

 private:
  std::string buffer_;
};

}  // namespace tallyscope::library
