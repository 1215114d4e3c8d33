// Moving the process's current folder for one test.
#pragma once

#include <string>

namespace tallyscope::testing {

// Enters FOLDER for the life of the guard and returns to the folder the
// process was in before. A test binary run directly runs every test in one
// process: a test that moves into a folder it deletes would otherwise leave
// the tests after it in a folder that no longer exists.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& folder);
  ~CurrentFolder();
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

  // False when FOLDER could not be entered (the process stays where it was).
  bool entered() const { return entered_; }

 private:
  int previous_ = -1;  // the folder to return to, held open so that it is
                       // found again however long or renamed its path
  bool entered_ = false;
};

}  // namespace tallyscope::testing
