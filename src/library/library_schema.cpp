#include "library/library_schema.h"

#include <string>
#include <vector>

namespace tallyscope::library {
namespace {

// Statements of each version, applied in order. Names and paths are bytea:
// they are the catalog's own bytes, in its encoding, never transcoded; the
// key is text, for the trigram index (see search_key.h). Exact sizes, dates
// and hashes stay empty until catalogs carry them.
const std::vector<std::vector<const char*>> kVersions = {
    {
        "CREATE EXTENSION IF NOT EXISTS pg_trgm",
        "CREATE TABLE tallyscope.catalogs ("
        "  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
        "  name text NOT NULL UNIQUE,"
        "  tree_file bytea NOT NULL,"
        "  sort_key bytea NOT NULL,"
        "  encoding text NOT NULL CHECK (encoding IN ('UTF-8', 'GB18030')),"
        "  path_flavour text NOT NULL CHECK (path_flavour IN ('windows', 'posix')),"
        "  published_by text NOT NULL DEFAULT current_user,"
        "  published_at timestamptz NOT NULL DEFAULT now(),"
        "  folder_count bigint NOT NULL DEFAULT 0,"
        "  file_count bigint NOT NULL DEFAULT 0,"
        "  volume jsonb)",
        // ordinal: the header's place among the list file's headers, which
        // is its folder's line in the tree file.
        "CREATE TABLE tallyscope.folders ("
        "  catalog_id bigint NOT NULL,"
        "  ordinal integer NOT NULL,"
        "  line bigint NOT NULL,"
        "  path bytea NOT NULL,"
        "  name bytea NOT NULL,"
        "  size_text bytea NOT NULL,"
        "  key text NOT NULL,"
        "  size bigint, modified timestamptz,"
        "  PRIMARY KEY (catalog_id, ordinal))",
        "CREATE TABLE tallyscope.files ("
        "  catalog_id bigint NOT NULL,"
        "  line bigint NOT NULL,"
        "  folder integer NOT NULL,"
        "  name bytea NOT NULL,"
        "  size_text bytea NOT NULL,"
        "  key text NOT NULL,"
        "  size bigint, modified timestamptz, hash bytea,"
        "  PRIMARY KEY (catalog_id, line))",
        "CREATE INDEX folders_key ON tallyscope.folders USING gin (key gin_trgm_ops)",
        "CREATE INDEX files_key ON tallyscope.files USING gin (key gin_trgm_ops)",
        // New keys wait in the GIN indexes' pending lists, which every search
        // reads whole, until vacuum merges them; publishers merge them at
        // once through this function (merging needs the indexes' owner).
        "CREATE FUNCTION tallyscope.merge_pending_keys() RETURNS void LANGUAGE sql "
        "SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$"
        "  SELECT gin_clean_pending_list('tallyscope.files_key'::regclass);"
        "  SELECT gin_clean_pending_list('tallyscope.folders_key'::regclass) $$",
        "REVOKE ALL ON FUNCTION tallyscope.merge_pending_keys() FROM PUBLIC",
    },
};

bool RoleExists(Session& session, const char* role) {
  return session.Query("SELECT 1 FROM pg_roles WHERE rolname = $1", {Param::Text(role)}).rows() > 0;
}

int StoredVersion(Session& session) {
  Result table = session.Query("SELECT to_regclass('tallyscope.schema_version') IS NOT NULL");
  if (table.text(0, 0) != std::string_view("\x01", 1)) return 0;
  Result version = session.Query("SELECT version FROM tallyscope.schema_version");
  return version.rows() > 0 ? int(version.integer(0, 0)) : 0;
}

}  // namespace

InitOutcome InitLibrary(Session& session) {
  InitOutcome outcome;
  session.Execute("BEGIN");
  try {
    // Two programs initialising at once take turns.
    session.Execute("SELECT pg_advisory_xact_lock(hashtext('tallyscope library schema'))");
    session.Execute("CREATE SCHEMA IF NOT EXISTS tallyscope");
    session.Execute(
        "CREATE TABLE IF NOT EXISTS tallyscope.schema_version (version integer NOT NULL)");
    outcome.fromVersion = StoredVersion(session);
    if (outcome.fromVersion > kSchemaVersion) {
      throw LibraryError("the library has schema version " + std::to_string(outcome.fromVersion) +
                         ", newer than this program's " + std::to_string(kSchemaVersion));
    }
    for (int version = outcome.fromVersion + 1; version <= kSchemaVersion; ++version) {
      for (const char* statement : kVersions[size_t(version - 1)]) session.Execute(statement);
    }
    session.Execute("DELETE FROM tallyscope.schema_version");
    session.Execute("INSERT INTO tallyscope.schema_version VALUES ($1)", {Param::Int(kSchemaVersion)});
    outcome.toVersion = kSchemaVersion;

    // Roles are the cluster's, not the database's; made once, granted here.
    for (const char* role : {kReaderRole, kPublisherRole}) {
      if (!RoleExists(session, role)) {
        session.Execute(std::string("CREATE ROLE ") + role + " NOLOGIN");
        outcome.rolesCreated = true;
      }
    }
    const std::string reader = kReaderRole;
    const std::string publisher = kPublisherRole;
    // Nothing for PUBLIC: who may read is who is granted the reader role.
    session.Execute("REVOKE ALL ON SCHEMA tallyscope FROM PUBLIC");
    session.Execute("REVOKE ALL ON ALL TABLES IN SCHEMA tallyscope FROM PUBLIC");
    session.Execute("GRANT USAGE ON SCHEMA tallyscope TO " + reader + ", " + publisher);
    session.Execute("GRANT SELECT ON ALL TABLES IN SCHEMA tallyscope TO " + reader + ", " + publisher);
    session.Execute("GRANT INSERT, UPDATE, DELETE ON tallyscope.catalogs, tallyscope.folders, "
                    "tallyscope.files TO " + publisher);
    session.Execute("GRANT EXECUTE ON FUNCTION tallyscope.merge_pending_keys() TO " + publisher);
    session.Execute("COMMIT");
  } catch (...) {
    session.Execute("ROLLBACK");
    throw;
  }
  return outcome;
}

void RequireSchema(Session& session) {
  int version = 0;
  try {
    version = StoredVersion(session);
  } catch (const LibraryError& error) {
    if (error.sqlState() == "42501") {  // insufficient privilege
      throw LibraryError("no access to the library in this database (" + std::string(error.what()) +
                         "); ask for the " + kReaderRole + " role");
    }
    throw;
  }
  if (version == 0) {
    throw LibraryError("this database holds no library; run 'tallyscope-cli library init' first");
  }
  if (version != kSchemaVersion) {
    throw LibraryError("the library has schema version " + std::to_string(version) +
                       "; this program works with version " + std::to_string(kSchemaVersion) +
                       (version < kSchemaVersion ? " (run 'tallyscope-cli library init' to upgrade it)" : ""));
  }
}

}  // namespace tallyscope::library
