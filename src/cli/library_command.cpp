/*
 * Runs the library subcommands against a PostgreSQL-backed catalog library. RunLibrary first
 * parses only up to the subcommand's name, finds that name in kCommands and parses the remaining
 * arguments with that subcommand's own syntax. The connection string comes from TALLYSCOPE_DB,
 * overridden by --db, and one that holds a password is refused. One Session then serves the chosen
 * command. init creates or upgrades the schema; every other command first requires the schema.
 * Search streams hits per catalog as they arrive, while Publish handles catalogs one by one and
 * stops early only when permission is refused.
 */
#include <libpq-fe.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_file.h"
#include "catalog/encoding.h"
#include "catalog/error_text.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/match_options.h"
#include "cli/option_parser.h"
#include "find/catalog_search.h"
#include "library/library.h"
#include "library/library_schema.h"
#include "library/pg_session.h"

namespace tallyscope::cli {
namespace {

using library::LibraryError;
using library::Session;

constexpr const char* kLibraryUsage =
    "Usage: tallyscope-cli library COMMAND [ARGS] [--db CONNECTION]\n"
    "\n"
    "A catalog library shared through a PostgreSQL server: catalogs are\n"
    "published to it and searched there by everyone with access.\n"
    "\n"
    "Commands (each takes --help for its own):\n"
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
    "Every command takes:\n"
    "  --db CONNECTION           a libpq connection string (\"host=db.example\n"
    "                            dbname=catalogs sslmode=verify-full\") or a\n"
    "                            service name from pg_service.conf; default\n"
    "                            $TALLYSCOPE_DB, else libpq's own defaults\n"
    "                            (PGHOST, PGDATABASE, PGSERVICE, ...).\n"
    "                            Passwords are not taken here: use ~/.pgpass,\n"
    "                            the service file or PGPASSWORD.\n"
    "  --                        ends the options (for a PATTERN or NAME\n"
    "                            beginning with -)\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 bad arguments; search as\n"
    "'tallyscope-cli search' (0 found, 1 nothing found, 2 trouble).\n";

// The commands' own help; --db is explained in the library's.
constexpr const char* kInitUsage =
    "Usage: tallyscope-cli library init [--db CONNECTION]\n"
    "\n"
    "Creates or upgrades the library's tables and the roles tallyscope_reader\n"
    "(may search) and tallyscope_publisher (may also publish and remove).\n"
    "\n"
    "  --db CONNECTION   the server (see 'tallyscope-cli library --help')\n";
constexpr const char* kPublishUsage =
    "Usage: tallyscope-cli library publish CATALOG.KT... [--name NAME]\n"
    "                                      [--db CONNECTION]\n"
    "\n"
    "Publishes catalogs, each in one transaction; a catalog of the same name\n"
    "is replaced, and searches see the old or the new one, never part.\n"
    "\n"
    "  --name NAME       the name of a single catalog (default: the tree\n"
    "                    file's name without its extension)\n"
    "  --db CONNECTION   the server (see 'tallyscope-cli library --help')\n";
constexpr const char* kListUsage =
    "Usage: tallyscope-cli library list [--db CONNECTION]\n"
    "\n"
    "Prints the published catalogs, one per line: NAME, TREE_FILE, ENCODING,\n"
    "FOLDERS, FILES, PUBLISHED_BY, PUBLISHED_AT (UTC), separated by TABs.\n"
    "\n"
    "  --db CONNECTION   the server (see 'tallyscope-cli library --help')\n";
constexpr const char* kRemoveUsage =
    "Usage: tallyscope-cli library remove NAME... [--db CONNECTION]\n"
    "\n"
    "Removes published catalogs; exit status 1 when one is not there.\n"
    "\n"
    "  --db CONNECTION   the server (see 'tallyscope-cli library --help')\n";
constexpr const char* kSearchUsage =
    "Usage: tallyscope-cli library search PATTERN [--wildcard] [--case]\n"
    "                                     [--no-folder-names] [--db CONNECTION]\n"
    "\n"
    "Searches every published catalog as 'tallyscope-cli search' searches\n"
    "catalogs in folders: the same hits, output, count line and exit status\n"
    "(0 found, 1 nothing found, 2 bad arguments or server trouble).\n"
    "\n"
    "  --wildcard        PATTERN uses * and ?, anchored at both ends\n"
    "  --case            compare letter case (A-Z) exactly\n"
    "  --no-folder-names test file names only\n"
    "  --db CONNECTION   the server (see 'tallyscope-cli library --help')\n";

// kNameOption follows kDbOption and is 201.
enum LibraryOption { kDbOption = 200, kNameOption };
constexpr OptionRule kDbSpec = {kDbOption, '\0', "db", "CONNECTION"};

enum class Command { kInit, kPublish, kList, kRemove, kSearch };

// The COMMAND operand repeats, so the subcommand's name and everything after it are collected as
// operands, to be parsed again once the subcommand is known.
constexpr OperandRule kCommandOperand[] = {
    {"COMMAND", /*required=*/true, /*repeats=*/true, /*mayBeEmpty=*/true}};
// What follows the command's name is the command's to parse.
constexpr CommandSyntax kLibrarySyntax = {"library", kLibraryUsage, {}, kCommandOperand,
                                          /*stopAtFirstOperand=*/true};

constexpr OptionRule kDbOnly[] = {kDbSpec};
constexpr OptionRule kPublishOptions[] = {kDbSpec, {kNameOption, '\0', "name", "NAME"}};
constexpr OptionRule kSearchOptions[] = {kDbSpec, kWildcardSpec, kCaseSpec, kNoFolderNamesSpec};
constexpr OperandRule kCatalogs[] = {{"CATALOG.KT", /*required=*/true, /*repeats=*/true}};
constexpr OperandRule kNames[] = {{"NAME", /*required=*/true, /*repeats=*/true}};
constexpr OperandRule kPattern[] = {{"PATTERN", /*required=*/true, /*repeats=*/false, /*mayBeEmpty=*/true}};

// Pairs the dispatch value with the syntax used to parse and print help. The syntax's command text
// is also the key that RunLibrary matches.
struct LibraryCommand {
  Command command;
  CommandSyntax syntax;
};

constexpr LibraryCommand kCommands[] = {
    {Command::kInit, {"library init", kInitUsage, kDbOnly, {}}},
    {Command::kPublish, {"library publish", kPublishUsage, kPublishOptions, kCatalogs}},
    {Command::kList, {"library list", kListUsage, kDbOnly, {}}},
    {Command::kRemove, {"library remove", kRemoveUsage, kDbOnly, kNames}},
    {Command::kSearch, {"library search", kSearchUsage, kSearchOptions, kPattern}},
};

// Everything a command may need, filled once from the second parse whichever command runs.
struct LibraryArguments {
  std::vector<std::string> positional;
  std::string name;
  bool nameGiven = false;
  SearchOptions match;
};

// SearchLibrary calls back once per catalog with that catalog's hits and flavour. Each hit becomes
// one line: tree file, TAB, full path (converted to UTF-8 unless already UTF-8), TAB, size text.
// The callback returns written, which is false once a write has fallen short. A failed write or
// flush returns 2; otherwise the count goes to stderr and the status is 0 or 1.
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

// Each tree file is published on its own. A LibraryError marks status 1 and the loop moves on to
// the next file, unless that error is the refusal handled below. The name defaults to
// DefaultCatalogName of the tree file, and a given --name is allowed only with a single catalog.
int Publish(Session& session, const LibraryArguments& a) {
  int status = 0;
  for (const std::string& treeFile : a.positional) {
    const std::string name = a.nameGiven ? a.name : library::DefaultCatalogName(treeFile);
    try {
      // The absolute path is published, so the stored tree file does not depend on the current
      // directory.
      const library::PublishOutcome outcome = library::PublishCatalog(session, AbsolutePath(treeFile), name);
      if (!outcome.recordIgnored.empty()) {
        std::fprintf(stderr, "tallyscope-cli: %s\n", WithFullStop(outcome.recordIgnored).c_str());
      }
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

// Two-stage parse, connection setup, then dispatch. Usage mistakes and a password in --db return
// 2. A LibraryError that is not caught inside Publish returns trouble.
int RunLibrary(const Arguments& args) {
  const ParsedArguments top = ParseArguments(kLibrarySyntax, args);
  if (top.outcome != ParseOutcome::kRun) return ReportParseOutcome(kLibrarySyntax, top);
  const std::string& commandName = top.operands.front();
  const LibraryCommand* found = nullptr;
  for (const LibraryCommand& c : kCommands) {
    // The subcommand name is matched against the full command text, for example "list" against
    // "library list".
    if (c.syntax.command == "library " + commandName) found = &c;
  }
  if (found == nullptr) return ReportUsageMistake(kLibrarySyntax, "unknown command '" + commandName + "'");
  const CommandSyntax& syntax = found->syntax;
  // subspan(1) skips the subcommand's own name, so its syntax sees only its options and operands.
  const ParsedArguments parsed =
      ParseArguments(syntax, std::span<const std::string>(top.operands).subspan(1));
  if (parsed.outcome != ParseOutcome::kRun) return ReportParseOutcome(syntax, parsed);

  const Command command = found->command;
  std::string connection;
  // The environment gives the default, and --db replaces it. If neither is set, the empty string
  // leaves the choice to libpq.
  if (const char* fromEnvironment = std::getenv("TALLYSCOPE_DB")) connection = fromEnvironment;
  if (parsed.Has(kDbOption)) {
    connection = parsed.Value(kDbOption);
    if (library::ConnectionHasPassword(connection)) {
      std::fputs("tallyscope-cli library: no passwords on the command line; use ~/.pgpass, a "
                 "service file or PGPASSWORD\n", stderr);
      return 2;
    }
  }
  LibraryArguments a;
  a.positional = parsed.operands;
  a.nameGiven = parsed.Has(kNameOption);
  // Value is read even when --name is absent; only nameGiven decides whether Publish uses it.
  a.name = parsed.Value(kNameOption);
  a.match = MatchOptionsOf(parsed);
  // --name with several catalogs would give them all one name.
  if (a.nameGiven && a.positional.size() != 1) return ReportUsageMistake(syntax, "--name names one catalog only");
  // The pattern must be UTF-8 before the search starts; a pattern that is not is a status 2
  // failure.
  if (command == Command::kSearch && !IsValidUtf8(a.positional.front())) {
    std::fputs("tallyscope-cli library search: PATTERN is not UTF-8 text\n", stderr);
    return 2;
  }
  // A failure the search's own statuses cannot tell from "nothing found".
  const int trouble = command == Command::kSearch ? 2 : 1;
  try {
    // Connection failures surface as LibraryError and are reported with the trouble status.
    Session session(connection);
    if (command == Command::kInit) {
      const library::InitOutcome outcome = library::InitLibrary(session);
      // Equal versions mean nothing changed. A from-version of 0 means the library was just
      // created. Any other pair is an upgrade.
      if (outcome.fromVersion == outcome.toVersion) {
        std::printf("library schema version %d, up to date\n", outcome.toVersion);
      } else if (outcome.fromVersion == 0) {
        std::printf("library created, schema version %d\n", outcome.toVersion);
      } else {
        std::printf("library upgraded from schema version %d to %d\n", outcome.fromVersion, outcome.toVersion);
      }
      return 0;
    }
    // Runs before publish, list, search and remove, so a library that was never initialised fails
    // here with a LibraryError.
    library::RequireSchema(session);
    if (command == Command::kPublish) return Publish(session, a);
    if (command == Command::kSearch) return Search(session, a);
    if (command == Command::kList) {
      // One TAB-separated line per catalog, in the column order given in the list usage.
      for (const library::CatalogInfo& c : library::ListCatalogs(session)) {
        std::printf("%s\t%s\t%s\t%lld\t%lld\t%s\t%s\n", c.name.c_str(), c.treeFile.c_str(), c.encoding.c_str(),
                    static_cast<long long>(c.folders), static_cast<long long>(c.files), c.publishedBy.c_str(),
                    c.publishedAt.c_str());
      }
      return 0;
    }
    // Each name is tried in turn. A missing catalog makes the status 1, but the remaining names
    // are still removed.
    int status = 0;
    for (const std::string& name : a.positional) {
      if (!library::RemoveCatalog(session, name)) {
        std::fprintf(stderr, "tallyscope-cli library remove: no catalog named \"%s\"\n", name.c_str());
        status = 1;
      }
    }
    return status;
  } catch (const LibraryError& error) {
    std::fprintf(stderr, "tallyscope-cli library %s: %s\n", commandName.c_str(), error.what());
    return trouble;
  }
}

}  // namespace tallyscope::cli
