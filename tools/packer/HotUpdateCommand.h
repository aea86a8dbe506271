// The packer's subcommands for hot updates:
//   tolvik-packer hotupdate FOLDER OUT.zip --key PRIVATE_KEY_FILE
//   tolvik-packer keygen PRIVATE_KEY_FILE PUBLIC_KEY_FILE
// See README.md.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace packer {

// The usage lines of the two subcommands.
extern const char* const kHotUpdateUsage;

// Runs the subcommand named by args[0] and gives its exit status (0 done, 1 failed, 2 usage
// error); nothing when args[0] names neither subcommand.
std::optional<int> RunHotUpdateCommand(const std::vector<std::string>& args);

} // namespace packer
