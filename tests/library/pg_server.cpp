/*
 * Starts one throwaway PostgreSQL server per test process and hands out connection strings, fresh
 * databases and login roles on it. Get finds the newest installed server programs, makes a
 * temporary folder, forks a watchdog shell tied to a pipe, then runs initdb and pg_ctl start. Any
 * failure returns null with a reason for skipping the test. The server listens only on a Unix
 * socket in that folder, which Connection uses as its host.
 */
#include "library/pg_server.h"

#include <fcntl.h>
#include <glob.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "library/pg_session.h"

namespace tallyscope::testing {
namespace {

// The newest installed server's programs, e.g. /usr/lib/postgresql/15/bin.
std::string ServerBinaries() {
  glob_t found{};
  std::vector<std::string> dirs;
  if (glob("/usr/lib/postgresql/*/bin/pg_ctl", 0, nullptr, &found) == 0) {
    for (size_t k = 0; k < found.gl_pathc; ++k) {
      std::string path = found.gl_pathv[k];
      // Strips the trailing "/pg_ctl", leaving the bin folder.
      dirs.push_back(path.substr(0, path.size() - std::string("/pg_ctl").size()));
    }
  }
  globfree(&found);
  // Numeric order: 9.6 < 15.
  std::sort(dirs.begin(), dirs.end(), [](const std::string& a, const std::string& b) {
    const auto version = [](const std::string& dir) {
      // atof reads the leading number after the prefix, so "15/bin" gives 15 and "9.6/bin" gives
      // 9.6; a text sort would put "9.6" after "15".
      return std::atof(dir.c_str() + std::string("/usr/lib/postgresql/").size());
    };
    return version(a) < version(b);
  });
  // Empty when nothing matched, which Get reports as a skip.
  return dirs.empty() ? std::string() : dirs.back();
}

// Single-quotes a word for sh; each embedded quote becomes '\'' (close, escaped quote, reopen), so
// it's becomes 'it'\''s'.
std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Returns the whole file, or an empty string if it cannot be opened.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Setup runs once; the statics cache the server and the reason, so later calls return the same
// pointer (null after a failure) and reason.
PgServer* PgServer::Get(std::string& skipReason) {
  static std::unique_ptr<PgServer> server;
  static std::string reason;
  static bool tried = false;
  if (tried) {
    skipReason = reason;
    return server.get();
  }
  tried = true;
  const std::string bin = ServerBinaries();
  if (bin.empty()) {
    skipReason = reason = "no PostgreSQL server programs (install postgresql)";
    return nullptr;
  }
  // The server refuses to run as root: as root it runs as a system user.
  std::string runAs;
  uid_t uid = 0;
  gid_t gid = 0;
  if (geteuid() == 0) {
    for (const char* user : {"postgres", "nobody"}) {
      if (const passwd* entry = getpwnam(user)) {
        runAs = user;
        uid = entry->pw_uid;
        gid = entry->pw_gid;
        break;
      }
    }
    // runuser is required because every server command below is prefixed with it.
    if (runAs.empty() || access("/usr/sbin/runuser", X_OK) != 0) {
      skipReason = reason = "running as root without a user to run the server as";
      return nullptr;
    }
  }
  char folderTemplate[] = "/tmp/tallyscope-pg.XXXXXX";
  if (mkdtemp(folderTemplate) == nullptr) {
    skipReason = reason = "cannot make a temporary folder";
    return nullptr;
  }
  const std::string folder = folderTemplate;
  // The server's user must own the folder to write the data directory, log and socket there.
  if (!runAs.empty() && chown(folder.c_str(), uid, gid) != 0) {
    skipReason = reason = "cannot hand the temporary folder to " + runAs;
    rmdir(folder.c_str());
    return nullptr;
  }
  const std::string prefix = runAs.empty() ? "" : "/usr/sbin/runuser -u " + runAs + " -- ";
  const std::string data = folder + "/data";

  // The watchdog: a shell that waits for the end of its input, which comes
  // when this process closes the pipe or dies, then stops the server and
  // removes the folder.
  int pipeEnds[2];
  // O_CLOEXEC keeps the write end out of the watchdog shell, initdb and the server; any of them
  // holding it would stop the watchdog ever seeing end of input. dup2 clears the flag on the
  // child's stdin copy.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    skipReason = reason = "no pipe";
    return nullptr;
  }
  const std::string cleanup = "read unused; " + prefix + Quote(bin + "/pg_ctl") + " -D " + Quote(data) +
                              " -m immediate stop >/dev/null 2>&1; rm -rf " + Quote(folder);
  const pid_t watchdog = fork();
  if (watchdog == 0) {
    dup2(pipeEnds[0], 0);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    setsid();  // a ctest timeout's kill of the test does not take it along
    // "read unused" blocks until every write end is closed.
    execl("/bin/sh", "sh", "-c", cleanup.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Only the write end stays open in this process; its closing is the signal.
  close(pipeEnds[0]);
  struct Watch {
    int writeEnd;
    pid_t pid;
    ~Watch() {
      close(writeEnd);
      if (pid > 0) waitpid(pid, nullptr, 0);
    }
  };
  // At normal exit the destructor closes the write end and waits, so the server is stopped and the
  // folder removed before the process ends. If the process dies, the kernel closes the end
  // instead.
  static Watch watch{pipeEnds[1], watchdog};

  // initdb's output is written by this process, the server's log by the
  // server's user: two files.
  const std::string log = folder + "/initdb.log";
  const std::string serverLog = folder + "/server.log";
  const std::string init = prefix + Quote(bin + "/initdb") + " -D " + Quote(data) +
                           " -A trust -U tsadmin -E UTF8 --locale=C.UTF-8 --no-sync >" + Quote(log) + " 2>&1";
  if (std::system(init.c_str()) != 0) {
    skipReason = reason = "initdb failed: " + ReadText(log);
    return nullptr;
  }
  // Small, and no shared memory beyond the server's own mapping: several
  // test programs may run servers at once, in containers whose /dev/shm
  // holds 64 MB.
  const std::string options = "-c listen_addresses='' -c unix_socket_directories='" + folder +
                              "' -c fsync=off -c full_page_writes=off -c synchronous_commit=off"
                              " -c shared_buffers=16MB -c max_connections=20"
                              " -c dynamic_shared_memory_type=mmap -c max_parallel_workers_per_gather=0";
  const std::string start = prefix + Quote(bin + "/pg_ctl") + " -D " + Quote(data) + " -l " +
                            Quote(serverLog) + " -w -t 60 -o " + Quote(options) + " start >/dev/null 2>&1";
  if (std::system(start.c_str()) != 0) {
    skipReason = reason = "the server did not start: " + ReadText(serverLog);
    return nullptr;
  }
  server.reset(new PgServer);
  server->folder_ = folder;
  return server.get();
}

std::string PgServer::Connection(const std::string& database, const std::string& role) const {
  // A host that is a folder path makes the client connect through the Unix socket in that folder.
  return "host=" + folder_ + " dbname=" + database + " user=" + role;
}

std::string PgServer::CreateDatabase() {
  // The counter gives library_1, library_2 and so on, unique for this server. The name goes
  // unquoted into SQL.
  const std::string name = "library_" + std::to_string(++databases_);
  library::Session admin(Connection("postgres"));
  admin.Execute("CREATE DATABASE " + name);
  return name;
}

void PgServer::CreateLoginRole(const std::string& role, const std::string& memberOf) {
  library::Session admin(Connection("postgres"));
  // Checking first lets callers repeat a role, since CREATE ROLE fails on an existing one.
  if (admin.Query("SELECT 1 FROM pg_roles WHERE rolname = $1", {library::Param::Text(role)}).rows() == 0) {
    admin.Execute("CREATE ROLE " + role + " LOGIN");
  }
  // Makes the role a member of memberOf, so it inherits that role's privileges.
  if (!memberOf.empty()) admin.Execute("GRANT " + memberOf + " TO " + role);
}

}  // namespace tallyscope::testing
