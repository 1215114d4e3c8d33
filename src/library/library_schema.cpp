#include "library/library_schema.h"

#include <string>
#include <vector>

#include "library/library.h"

namespace tallyscope::library {
namespace {

// Statements of each version, applied in order. Names and paths are bytea:
// they are the catalog's own bytes, in its encoding, never transcoded. The
// first two versions' key column (the name folded, as text) was for their
// trigram index and lists; the third keeps names in blocks only.
void MoveToCatalogTables(Session& session);
void MoveToBlocks(Session& session);

struct Version {
  std::vector<const char*> statements;
  // Work the statements cannot do, run after them in the same transaction.
  void (*migrate)(Session&) = nullptr;
};

const std::vector<Version> kVersions = {
    {{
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
    }},
    // The trigram GIN indexes, maintained name by name, were seven eighths
    // of a publication. Now every catalog has tables of its own, filled by
    // COPY and indexed after, and the program works out the trigram lists
    // itself (trigram_postings.h): every index is built in bulk. The
    // tables are made, indexed and dropped by these functions, so that
    // publishers need no right to create or drop anything themselves.
    {{
         // Catalogs removed or replaced whose tables wait until no search
         // that may still read them is running.
         "CREATE TABLE tallyscope.retired (id bigint PRIMARY KEY)",
         "CREATE FUNCTION tallyscope.create_catalog_tables(catalog bigint) RETURNS void "
         "LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$ BEGIN"
         "  IF NOT EXISTS (SELECT 1 FROM tallyscope.catalogs WHERE id = catalog) THEN"
         "    RAISE EXCEPTION 'no catalog %', catalog;"
         "  END IF;"
         "  EXECUTE format('CREATE TABLE tallyscope.files_%s (line bigint NOT NULL,"
         "    folder integer NOT NULL, name bytea NOT NULL, size_text bytea NOT NULL, key text NOT NULL,"
         "    size bigint, modified timestamptz, hash bytea)', catalog);"
         // ordinal: the header's place among the list file's headers, which
         // is its folder's line in the tree file.
         "  EXECUTE format('CREATE TABLE tallyscope.folders_%s (ordinal integer NOT NULL,"
         "    line bigint NOT NULL, path bytea NOT NULL, name bytea NOT NULL, size_text bytea NOT NULL,"
         "    key text NOT NULL, size bigint, modified timestamptz)', catalog);"
         "  EXECUTE format('CREATE TABLE tallyscope.trigrams_%s (trigram integer NOT NULL,"
         "    lines bytea NOT NULL)', catalog);"
         "  EXECUTE format('GRANT SELECT ON tallyscope.files_%1$s, tallyscope.folders_%1$s,"
         "    tallyscope.trigrams_%1$s TO tallyscope_reader, tallyscope_publisher', catalog);"
         "  EXECUTE format('GRANT INSERT ON tallyscope.files_%1$s, tallyscope.folders_%1$s,"
         "    tallyscope.trigrams_%1$s TO tallyscope_publisher', catalog);"
         "END $$",
         "CREATE FUNCTION tallyscope.index_catalog_tables(catalog bigint) RETURNS void "
         "LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$ BEGIN"
         "  IF NOT EXISTS (SELECT 1 FROM tallyscope.catalogs WHERE id = catalog) THEN"
         "    RAISE EXCEPTION 'no catalog %', catalog;"
         "  END IF;"
         "  EXECUTE format('ALTER TABLE tallyscope.files_%s ADD PRIMARY KEY (line)', catalog);"
         "  EXECUTE format('ALTER TABLE tallyscope.folders_%s ADD PRIMARY KEY (ordinal)', catalog);"
         "  EXECUTE format('CREATE INDEX ON tallyscope.folders_%s (line)', catalog);"
         "  EXECUTE format('ALTER TABLE tallyscope.trigrams_%s ADD PRIMARY KEY (trigram)', catalog);"
         // Published is final: nobody adds rows to it afterwards.
         "  EXECUTE format('REVOKE INSERT ON tallyscope.files_%1$s, tallyscope.folders_%1$s,"
         "    tallyscope.trigrams_%1$s FROM tallyscope_publisher', catalog);"
         "END $$",
         // Searchers hold this advisory lock shared from before their
         // snapshot to its end; the tables go only when no one holds it, and
         // only those of catalogs that are gone.
         "CREATE FUNCTION tallyscope.drop_retired_tables() RETURNS integer "
         "LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$ DECLARE"
         "  retired bigint; dropped integer := 0;"
         "BEGIN"
         "  IF NOT pg_try_advisory_xact_lock(7412930155) THEN RETURN -1; END IF;"
         "  FOR retired IN DELETE FROM tallyscope.retired r WHERE NOT EXISTS"
         "      (SELECT 1 FROM tallyscope.catalogs c WHERE c.id = r.id) RETURNING r.id LOOP"
         "    EXECUTE format('DROP TABLE IF EXISTS tallyscope.files_%1$s, tallyscope.folders_%1$s,"
         "      tallyscope.trigrams_%1$s', retired);"
         "    dropped := dropped + 1;"
         "  END LOOP;"
         "  RETURN dropped;"
         "END $$",
         "REVOKE ALL ON FUNCTION tallyscope.create_catalog_tables(bigint), "
         "tallyscope.index_catalog_tables(bigint), tallyscope.drop_retired_tables() FROM PUBLIC",
     },
     // The published catalogs move to tables of their own; then the shared
     // tables go.
     &MoveToCatalogTables},
    // Tables per catalog made every new connection load the description of
    // each table it touched (three per catalog), which at a few hundred
    // catalogs was most of a search. Now every catalog's names are in two
    // shared tables: its list file's lines in blocks, and the trigram
    // lists of those blocks (entry_blocks.h). A publication adds a few
    // thousand rows per 100,000 names and a search reads a handful of
    // relations; a republication or removal deletes the old rows in its
    // transaction, and searches still running read them from their
    // snapshot.
    {{
         "CREATE TABLE tallyscope.blocks ("
         "  catalog_id bigint NOT NULL,"
         "  block integer NOT NULL,"
         "  folder_path bytea NOT NULL,"
         "  entries bytea NOT NULL,"
         "  PRIMARY KEY (catalog_id, block))",
         "CREATE TABLE tallyscope.postings ("
         "  catalog_id bigint NOT NULL,"
         "  trigram integer NOT NULL,"
         "  blocks bytea NOT NULL,"
         "  PRIMARY KEY (catalog_id, trigram))",
     },
     &MoveToBlocks},
    // The exact sizes, times and hashes of a catalog's record, per block,
    // apart from the blocks so that searches read no more than before and
    // catalogs without a record add nothing (entry_blocks.h). Catalogs
    // published before have none until they are published again.
    {{
        "CREATE TABLE tallyscope.block_facts ("
        "  catalog_id bigint NOT NULL,"
        "  block integer NOT NULL,"
        "  facts bytea NOT NULL,"
        "  PRIMARY KEY (catalog_id, block))",
    }},
};

void MoveToCatalogTables(Session& session) {
  Result ids = session.Query("SELECT id FROM tallyscope.catalogs ORDER BY id");
  for (int row = 0; row < ids.rows(); ++row) {
    const int64_t id = ids.integer(row, 0);
    const std::string n = std::to_string(id);
    const Param catalog = Param::Int(id);
    session.Execute("SELECT tallyscope.create_catalog_tables($1)", {catalog});
    session.Execute("INSERT INTO tallyscope.files_" + n +
                        " SELECT line, folder, name, size_text, key, size, modified, hash "
                        "FROM tallyscope.files WHERE catalog_id = $1 ORDER BY line",
                    {catalog});
    session.Execute("INSERT INTO tallyscope.folders_" + n +
                        " SELECT ordinal, line, path, name, size_text, key, size, modified "
                        "FROM tallyscope.folders WHERE catalog_id = $1 ORDER BY ordinal",
                    {catalog});
    IndexCatalogNames(session, id);
    session.Execute("SELECT tallyscope.index_catalog_tables($1)", {catalog});
  }
  session.Execute("DROP TABLE tallyscope.files, tallyscope.folders");
  session.Execute("DROP FUNCTION tallyscope.merge_pending_keys()");
}

void MoveToBlocks(Session& session) {
  Result ids = session.Query("SELECT id FROM tallyscope.catalogs ORDER BY id");
  for (int row = 0; row < ids.rows(); ++row) MoveCatalogToBlocks(session, ids.integer(row, 0));
  // Every per-catalog table goes, those of catalogs already removed too.
  Result tables = session.Query(
      "SELECT tablename FROM pg_tables WHERE schemaname = 'tallyscope' "
      "AND tablename ~ '^(files|folders|trigrams)_[0-9]+$'");
  for (int row = 0; row < tables.rows(); ++row) {
    session.Execute("DROP TABLE tallyscope." + std::string(tables.text(row, 0)));
  }
  session.Execute("DROP TABLE tallyscope.retired");
  session.Execute("DROP FUNCTION tallyscope.create_catalog_tables(bigint), "
                  "tallyscope.index_catalog_tables(bigint), tallyscope.drop_retired_tables()");
}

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

InitOutcome InitLibrary(Session& session, int upTo) {
  InitOutcome outcome;
  session.Execute("BEGIN");
  try {
    // Two programs initialising at once take turns.
    session.Execute("SELECT pg_advisory_xact_lock(hashtext('tallyscope library schema'))");
    session.Execute("CREATE SCHEMA IF NOT EXISTS tallyscope");
    session.Execute(
        "CREATE TABLE IF NOT EXISTS tallyscope.schema_version (version integer NOT NULL)");
    outcome.fromVersion = StoredVersion(session);
    if (outcome.fromVersion > upTo) {
      throw LibraryError("the library has schema version " + std::to_string(outcome.fromVersion) +
                         ", newer than this program's " + std::to_string(kSchemaVersion));
    }
    // Roles are the cluster's, not the database's; made once, granted here.
    for (const char* role : {kReaderRole, kPublisherRole}) {
      if (!RoleExists(session, role)) {
        session.Execute(std::string("CREATE ROLE ") + role + " NOLOGIN");
        outcome.rolesCreated = true;
      }
    }
    for (int version = outcome.fromVersion + 1; version <= upTo; ++version) {
      const Version& step = kVersions[size_t(version - 1)];
      for (const char* statement : step.statements) session.Execute(statement);
      if (step.migrate != nullptr) step.migrate(session);
    }
    session.Execute("DELETE FROM tallyscope.schema_version");
    session.Execute("INSERT INTO tallyscope.schema_version VALUES ($1)", {Param::Int(upTo)});
    outcome.toVersion = upTo;

    const std::string reader = kReaderRole;
    const std::string publisher = kPublisherRole;
    // Nothing for PUBLIC: who may read is who is granted the reader role.
    session.Execute("REVOKE ALL ON SCHEMA tallyscope FROM PUBLIC");
    session.Execute("REVOKE ALL ON ALL TABLES IN SCHEMA tallyscope FROM PUBLIC");
    session.Execute("GRANT USAGE ON SCHEMA tallyscope TO " + reader + ", " + publisher);
    session.Execute("GRANT SELECT ON ALL TABLES IN SCHEMA tallyscope TO " + reader + ", " + publisher);
    if (upTo == 1) {
      session.Execute("GRANT INSERT, UPDATE, DELETE ON tallyscope.catalogs, tallyscope.folders, "
                      "tallyscope.files TO " + publisher);
      session.Execute("GRANT EXECUTE ON FUNCTION tallyscope.merge_pending_keys() TO " + publisher);
    } else if (upTo == 2) {
      session.Execute("GRANT INSERT, UPDATE, DELETE ON tallyscope.catalogs TO " + publisher);
      session.Execute("GRANT INSERT ON tallyscope.retired TO " + publisher);
      session.Execute("GRANT EXECUTE ON FUNCTION tallyscope.create_catalog_tables(bigint), "
                      "tallyscope.index_catalog_tables(bigint), tallyscope.drop_retired_tables() TO " +
                      publisher);
    } else {
      session.Execute("GRANT INSERT, UPDATE, DELETE ON tallyscope.catalogs TO " + publisher);
      session.Execute("GRANT INSERT, DELETE ON tallyscope.blocks, tallyscope.postings TO " + publisher);
      if (upTo >= 4) session.Execute("GRANT INSERT, DELETE ON tallyscope.block_facts TO " + publisher);
    }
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
