// A throwaway PostgreSQL server for the library tests, from the system's
// own packages: a cluster made by initdb in a temporary folder, listening on
// a Unix socket in that folder only, run as an unprivileged user (the server
// refuses root; as root the tests hand it to "postgres" or "nobody").
//
// One server serves the whole test program and each test takes a database
// of its own. A watchdog process stops the server and removes the folder
// when the test program ends, however it ends (a failed assertion, a crash).
#pragma once

#include <string>

namespace tallyscope::testing {

class PgServer {
 public:
  // The program's server, started on first use; null when none can be had,
  // with the reason in skipReason (no server programs, initdb failed, ...).
  static PgServer* Get(std::string& skipReason);

  // A connection string for a database on this server as a role.
  std::string Connection(const std::string& database, const std::string& role = "tsadmin") const;
  // A new empty database, named after a counter.
  std::string CreateDatabase();
  // A login role (created once) that is a member of memberOf (if not empty).
  void CreateLoginRole(const std::string& role, const std::string& memberOf);

  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  int databases_ = 0;
};

}  // namespace tallyscope::testing
