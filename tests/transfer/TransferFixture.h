// Shared helpers of the transfer tests: temporary folders and small file helpers.
#pragma once

#include "tests/common/TempFolder.h"

namespace transfertest {

namespace fs = std::filesystem;
using testcommon::ReadFile;
using testcommon::TempFolder;
using testcommon::WriteFile;

} // namespace transfertest
