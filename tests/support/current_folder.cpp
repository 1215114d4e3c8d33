/*
 * Moves the process into a folder for one test and back again when the guard is destroyed.
 */
#include "support/current_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tallyscope::testing {

CurrentFolder::CurrentFolder(const std::string& folder)
    : previous_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
  // If the starting folder cannot be opened, the folder is not entered at all, since there would
  // be no way back.
  entered_ = previous_ >= 0 && ::chdir(folder.c_str()) == 0;
}

CurrentFolder::~CurrentFolder() {
  if (previous_ < 0) return;
  // A failed return is reported against the running test; the descriptor is closed either way.
  if (entered_ && ::fchdir(previous_) != 0) {
    ADD_FAILURE() << "cannot return to the folder the test began in: " << std::strerror(errno);
  }
  ::close(previous_);
}

}  // namespace tallyscope::testing
