// Starting a helper program with an argument vector, never through a shell,
// and waiting for it.
#pragma once

#include <string>
#include <vector>

namespace tallyscope {

// argv[0] is looked up in PATH. Standard input, output and error go to
// /dev/null. Returns false when the program could not be started (not
// installed); its exit status is not looked at.
bool RunProgram(const std::vector<std::string>& argv);

}  // namespace tallyscope
