// Tests of what a user without privileges meets (a read-only file, a folder
// they may not write) prove nothing as root, who may write anyway; and CI
// runs as root. Such a test begins
//
//   if (geteuid() == 0) return RunAgainUnprivileged();
//
// and as root runs itself again, alone, in a child process as the user
// "nobody", taking that run's outcome (passed, failed, skipped) as its own.
#pragma once

namespace tallyscope::testing {

// Skips the current test where that cannot be done: no such user, the
// privileges cannot be given up (a container without that user id), or
// that user can neither run the test program nor write a temporary folder.
// A child run that does not run exactly this one test fails it.
void RunAgainUnprivileged();

}  // namespace tallyscope::testing
