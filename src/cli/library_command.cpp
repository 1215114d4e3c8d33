#include <libpq-fe.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/catalog_file.h"
#include "catalog/encoding.h"
#include "catalog/error_text.h"
#include "cli/commands.h"
#include "find/catalog_search.h"
#include "library/library.h"
#include "library/library_schema.h"
#include "library/pg_session.h"

namespace tallyscope::cli {
namespace {

using library::LibraryError;
using library::Session;

constexpr const char* kLibraryUsage =
    "Usage: tallyscope-cli library COMMAND [--db CONNECTION] [ARGS]\n"
    "\n"
    "A catalog library shared through a PostgreSQL server: catalogs are\n"
    "published to it and searched there by everyone with access.\n"
    "\n"
    "Commands:\n"
    "  init                      create or upgrade the library's tables and the\n"
    "                            roles tallyscope_reader and tallyscope_publisher\n"
    "  publish CATALOG.KT...     publish catalogs (one transaction each; a catalog\n"
    "                            of the same name is replaced); --name NAME names\n"
    "                            a single catalog (default: the tree file's name\n"
    "                            without its extension)\n"
    "  list                      the published catalogs: NAME, TREE_FILE,\n"
    "                            ENCODING, FOLDERS, FILES, PUBLISHED_BY,\n"
    "                            PUBLISHED_AT, separated by TABs\n"
    "  remove NAME...            remove published catalogs\n"
    "  search PATTERN [--wildcard] [--case] [--no-folder-names]\n"
    "                            search every published catalog, with the\n"
    "                            output, count and exit status of\n"
    "                            'tallyscope-cli search'\n"
    "\n"
    "  --db CONNECTION           a libpq connection string (\"host=db.example\n"
    "                            dbname=catalogs sslmode=verify-full\") or a\n"
    "                            service name from pg_service.conf; default\n"
    "                            $TALLYSCOPE_DB, else libpq's own defaults\n"
    "                            (PGHOST, PGDATABASE, PGSERVICE, ...).\n"
    "                            Passwords are not taken here: use ~/.pgpass,\n"
    "                            the service file or PGPASSWORD.\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 bad arguments; search as\n"
    "'tallyscope-cli search' (0 found, 1 nothing found, 2 trouble).\n";

int Usage() {
  std::fputs(kLibraryUsage, stderr);
  return 2;
}

// Whether a connection text carries a password, which would show in the
// process list and in shell histories.
bool HasPassword(const std::string& connection) {
  if (connection.find('=') == std::string::npos && !connection.starts_with("postgres")) return false;
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(connection.c_str(), &error);
  if (options == nullptr) {
    PQfreemem(error);
    return false;  // libpq will refuse it with its own message
  }
  bool found = false;
  for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    if (std::string_view(option->keyword) == "password" && option->val != nullptr && *option->val != 0) {
      found = true;
    }
  }
  PQconninfoFree(options);
  return found;
}

struct LibraryArguments {
  std::string connection;
  std::vector<std::string> positional;
  std::string name;
  bool nameGiven = false;
  SearchOptions match;
};

// Parses the options common to the commands and the search options; 0 when
// the arguments are fine, else the exit status.
int Parse(const std::string& command, const Arguments& args, LibraryArguments& out) {
  if (const char* fromEnvironment = std::getenv("TALLYSCOPE_DB")) out.connection = fromEnvironment;
  bool endOfOptions = false;
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    const auto value = [&](const char* option, std::string& into) {
      const std::string withEquals = std::string(option) + "=";
      if (arg.starts_with(withEquals)) {
        into = arg.substr(withEquals.size());
        return true;
      }
      if (arg != option) return false;
      if (k + 1 >= args.size()) throw std::invalid_argument(std::string("option ") + option + " needs a value");
      into = args[++k];
      return true;
    };
    if (endOfOptions || arg.size() < 2 || !arg.starts_with('-')) {
      out.positional.push_back(arg);
    } else if (arg == "--") {
      endOfOptions = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kLibraryUsage, stdout);
      return -1;
    } else if (value("--db", out.connection)) {
      if (HasPassword(out.connection)) {
        std::fputs("tallyscope-cli library: no passwords on the command line; use ~/.pgpass, a "
                   "service file or PGPASSWORD\n", stderr);
        return 2;
      }
    } else if (command == "publish" && value("--name", out.name)) {
      out.nameGiven = true;
    } else if (command == "search" && arg == "--wildcard") {
      out.match.wildcards = true;
    } else if (command == "search" && arg == "--case") {
      out.match.caseSensitive = true;
    } else if (command == "search" && arg == "--no-folder-names") {
      out.match.folderNames = false;
    } else {
      std::fprintf(stderr, "tallyscope-cli library %s: unknown option '%s'\n", command.c_str(), arg.c_str());
      return 2;
    }
  }
  return 0;
}

int Search(Session& session, const LibraryArguments& a) {
  const std::string& pattern = a.positional.front();
  std::string out;
  bool written = true;
  const library::LibrarySearchSummary summary = library::SearchLibrary(
      session, pattern, a.match,
      [&](const library::CatalogInfo& catalog, const CatalogFlavour& flavour,
          std::vector<library::LibraryHit>&& hits) {
        const bool utf8 = flavour.encoding == TextEncoding::Utf8;
        for (const library::LibraryHit& hit : hits) {
          out += catalog.treeFile;
          out += '\t';
          out += utf8 ? hit.fullPath : ToUtf8(hit.fullPath, flavour.encoding);
          out += '\t';
          out += hit.sizeText;
          out += '\n';
        }
        // Out as they come: the first hits show while the server still looks.
        if (written) written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
        std::fflush(stdout);
        out.clear();
        return written;
      });
  if (std::fflush(stdout) != 0 || !written) {
    std::fprintf(stderr, "tallyscope-cli: cannot write the results: %s\n", SystemErrorText(errno).c_str());
    return 2;
  }
  std::fprintf(stderr, "%s\n", StatusText(summary.hitCount).c_str());
  return summary.hitCount > 0 ? 0 : 1;
}

int Publish(Session& session, const LibraryArguments& a) {
  int status = 0;
  for (const std::string& treeFile : a.positional) {
    const std::string name = a.nameGiven ? a.name : library::DefaultCatalogName(treeFile);
    try {
      const library::PublishOutcome outcome = library::PublishCatalog(session, AbsolutePath(treeFile), name);
      std::printf("%s %s: %lld folders, %lld files\n", outcome.replaced ? "replaced" : "published",
                  outcome.name.c_str(), static_cast<long long>(outcome.folders),
                  static_cast<long long>(outcome.files));
      std::fflush(stdout);
    } catch (const LibraryError& error) {
      std::fprintf(stderr, "tallyscope-cli library publish: \"%s\" not published: %s\n", treeFile.c_str(),
                   error.what());
      status = 1;
      if (error.sqlState() == "42501") break;  // no right to publish: the rest would fail alike
    }
  }
  return status;
}

}  // namespace

int RunLibrary(const Arguments& args) {
  if (args.empty()) return Usage();
  const std::string command = args.front();
  if (command == "-h" || command == "--help") {
    std::fputs(kLibraryUsage, stdout);
    return 0;
  }
  if (command != "init" && command != "publish" && command != "list" && command != "remove" &&
      command != "search") {
    std::fprintf(stderr, "tallyscope-cli library: unknown command '%s'\n\n", command.c_str());
    return Usage();
  }
  LibraryArguments a;
  try {
    if (const int status = Parse(command, Arguments(args.begin() + 1, args.end()), a); status != 0) {
      return status < 0 ? 0 : status;
    }
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "tallyscope-cli library %s: %s\n", command.c_str(), error.what());
    return 2;
  }
  const size_t wanted = command == "search" ? 1 : 0;
  if ((command == "init" || command == "list") && !a.positional.empty()) return Usage();
  if ((command == "publish" || command == "remove") && a.positional.empty()) return Usage();
  if (command == "search" && a.positional.size() != wanted) return Usage();
  if (command == "publish" && a.nameGiven && a.positional.size() != 1) {
    std::fputs("tallyscope-cli library publish: --name names one catalog only\n", stderr);
    return 2;
  }
  if (command == "search" && !IsValidUtf8(a.positional.front())) {
    std::fputs("tallyscope-cli library search: PATTERN is not UTF-8 text\n", stderr);
    return 2;
  }
  // A failure the search's own statuses cannot tell from "nothing found".
  const int trouble = command == "search" ? 2 : 1;
  try {
    Session session(a.connection);
    if (command == "init") {
      const library::InitOutcome outcome = library::InitLibrary(session);
      if (outcome.fromVersion == outcome.toVersion) {
        std::printf("library schema version %d, up to date\n", outcome.toVersion);
      } else if (outcome.fromVersion == 0) {
        std::printf("library created, schema version %d\n", outcome.toVersion);
      } else {
        std::printf("library upgraded from schema version %d to %d\n", outcome.fromVersion, outcome.toVersion);
      }
      return 0;
    }
    library::RequireSchema(session);
    if (command == "publish") return Publish(session, a);
    if (command == "search") return Search(session, a);
    if (command == "list") {
      for (const library::CatalogInfo& c : library::ListCatalogs(session)) {
        std::printf("%s\t%s\t%s\t%lld\t%lld\t%s\t%s\n", c.name.c_str(), c.treeFile.c_str(), c.encoding.c_str(),
                    static_cast<long long>(c.folders), static_cast<long long>(c.files), c.publishedBy.c_str(),
                    c.publishedAt.c_str());
      }
      return 0;
    }
    int status = 0;
    for (const std::string& name : a.positional) {
      if (!library::RemoveCatalog(session, name)) {
        std::fprintf(stderr, "tallyscope-cli library remove: no catalog named \"%s\"\n", name.c_str());
        status = 1;
      }
    }
    return status;
  } catch (const LibraryError& error) {
    std::fprintf(stderr, "tallyscope-cli library %s: %s\n", command.c_str(), error.what());
    return trouble;
  }
}

}  // namespace tallyscope::cli
