// The library's tables in a PostgreSQL database, created and upgraded by the
// program: each version's statements run once, in one transaction, and the
// version reached is stored in the database.
#pragma once

#include <string>

#include "library/pg_session.h"

namespace tallyscope::library {

inline constexpr int kSchemaVersion = 4;
// Roles that users are granted (GRANT tallyscope_reader TO alice): the
// reader may search, the publisher may also publish and remove.
inline constexpr const char* kReaderRole = "tallyscope_reader";
inline constexpr const char* kPublisherRole = "tallyscope_publisher";

struct InitOutcome {
  int fromVersion = 0;  // 0: there was no library
  int toVersion = 0;
  bool rolesCreated = false;  // false: they existed already
};

// Creates or upgrades the schema and creates the two roles when missing
// (which needs the CREATEROLE privilege; the rest needs the right to create
// in the database). Safe to run again. upTo stops at an older version (for
// the tests of upgrades).
InitOutcome InitLibrary(Session& session, int upTo = kSchemaVersion);

// Throws LibraryError with a message for the user when the database holds
// no library or one of another version.
void RequireSchema(Session& session);

}  // namespace tallyscope::library
