// libpq, loaded when a command first talks to a server instead of when the
// program starts. Linked normally, libpq and what it brings (TLS, Kerberos,
// LDAP: some twenty shared libraries) cost every run of tallyscope-cli about
// 4 ms of start-up, as much as a whole selective search of a collection.
//
// These are the libpq functions the library calls, each forwarding to the
// real one. Until a connection is made none of them has anything to work
// on; making one without libpq throws LibraryError with the loader's reason.
#include <dlfcn.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "library/pg_session.h"

namespace tallyscope {
namespace {

constexpr const char* kLibpq = "libpq.so.5";

struct Libpq {
  void* handle = nullptr;
  std::string error;
};

const Libpq& Loaded() {
  static Libpq libpq;
  static std::once_flag once;
  std::call_once(once, [] {
    libpq.handle = ::dlopen(kLibpq, RTLD_NOW | RTLD_LOCAL);
    if (libpq.handle == nullptr) {
      const char* reason = ::dlerror();
      libpq.error = reason != nullptr ? reason : std::string(kLibpq) + ": cannot be loaded";
    }
  });
  return libpq;
}

// The function of that name in libpq; throws when libpq or it is missing.
template <typename Function>
Function* Resolve(const char* name) {
  const Libpq& libpq = Loaded();
  if (libpq.handle == nullptr) throw library::LibraryError(libpq.error);
  void* symbol = ::dlsym(libpq.handle, name);
  if (symbol == nullptr) throw library::LibraryError(std::string(kLibpq) + ": no " + name);
  return reinterpret_cast<Function*>(symbol);
}

bool IsLoaded() { return Loaded().handle != nullptr; }

}  // namespace
}  // namespace tallyscope

using tallyscope::Resolve;

#define TALLYSCOPE_LIBPQ(name) static auto* const real = Resolve<decltype(::name)>(#name)

extern "C" {

PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expandDbname) {
  TALLYSCOPE_LIBPQ(PQconnectdbParams);
  return real(keywords, values, expandDbname);
}

PQconninfoOption* PQconninfoParse(const char* conninfo, char** errmsg) {
  // Without libpq nothing parses: the connection attempt then reports why.
  if (!tallyscope::IsLoaded()) {
    if (errmsg != nullptr) *errmsg = nullptr;
    return nullptr;
  }
  TALLYSCOPE_LIBPQ(PQconninfoParse);
  return real(conninfo, errmsg);
}

void PQconninfoFree(PQconninfoOption* connOptions) {
  if (connOptions == nullptr) return;
  TALLYSCOPE_LIBPQ(PQconninfoFree);
  real(connOptions);
}

void PQfreemem(void* ptr) {
  if (ptr == nullptr) return;
  TALLYSCOPE_LIBPQ(PQfreemem);
  real(ptr);
}

void PQfinish(PGconn* conn) {
  if (conn == nullptr) return;
  TALLYSCOPE_LIBPQ(PQfinish);
  real(conn);
}

void PQclear(PGresult* res) {
  if (res == nullptr) return;
  TALLYSCOPE_LIBPQ(PQclear);
  real(res);
}

ConnStatusType PQstatus(const PGconn* conn) {
  TALLYSCOPE_LIBPQ(PQstatus);
  return real(conn);
}

char* PQerrorMessage(const PGconn* conn) {
  TALLYSCOPE_LIBPQ(PQerrorMessage);
  return real(conn);
}

char* PQuser(const PGconn* conn) {
  TALLYSCOPE_LIBPQ(PQuser);
  return real(conn);
}

int PQclientEncoding(const PGconn* conn) {
  TALLYSCOPE_LIBPQ(PQclientEncoding);
  return real(conn);
}

const char* pg_encoding_to_char(int encoding) {
  TALLYSCOPE_LIBPQ(pg_encoding_to_char);
  return real(encoding);
}

PGresult* PQexec(PGconn* conn, const char* query) {
  TALLYSCOPE_LIBPQ(PQexec);
  return real(conn, query);
}

PGresult* PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                       const char* const* paramValues, const int* paramLengths,
                       const int* paramFormats, int resultFormat) {
  TALLYSCOPE_LIBPQ(PQexecParams);
  return real(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats,
              resultFormat);
}

int PQsendQueryParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                      const char* const* paramValues, const int* paramLengths,
                      const int* paramFormats, int resultFormat) {
  TALLYSCOPE_LIBPQ(PQsendQueryParams);
  return real(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats,
              resultFormat);
}

int PQsetSingleRowMode(PGconn* conn) {
  TALLYSCOPE_LIBPQ(PQsetSingleRowMode);
  return real(conn);
}

PGresult* PQgetResult(PGconn* conn) {
  TALLYSCOPE_LIBPQ(PQgetResult);
  return real(conn);
}

int PQputCopyData(PGconn* conn, const char* buffer, int nbytes) {
  TALLYSCOPE_LIBPQ(PQputCopyData);
  return real(conn, buffer, nbytes);
}

int PQputCopyEnd(PGconn* conn, const char* errormsg) {
  TALLYSCOPE_LIBPQ(PQputCopyEnd);
  return real(conn, errormsg);
}

ExecStatusType PQresultStatus(const PGresult* res) {
  TALLYSCOPE_LIBPQ(PQresultStatus);
  return real(res);
}

char* PQresultErrorMessage(const PGresult* res) {
  TALLYSCOPE_LIBPQ(PQresultErrorMessage);
  return real(res);
}

char* PQresultErrorField(const PGresult* res, int fieldcode) {
  TALLYSCOPE_LIBPQ(PQresultErrorField);
  return real(res, fieldcode);
}

char* PQcmdTuples(PGresult* res) {
  TALLYSCOPE_LIBPQ(PQcmdTuples);
  return real(res);
}

int PQntuples(const PGresult* res) {
  TALLYSCOPE_LIBPQ(PQntuples);
  return real(res);
}

char* PQgetvalue(const PGresult* res, int tupNum, int fieldNum) {
  TALLYSCOPE_LIBPQ(PQgetvalue);
  return real(res, tupNum, fieldNum);
}

int PQgetlength(const PGresult* res, int tupNum, int fieldNum) {
  TALLYSCOPE_LIBPQ(PQgetlength);
  return real(res, tupNum, fieldNum);
}

int PQgetisnull(const PGresult* res, int tupNum, int fieldNum) {
  TALLYSCOPE_LIBPQ(PQgetisnull);
  return real(res, tupNum, fieldNum);
}

}  // extern "C"
