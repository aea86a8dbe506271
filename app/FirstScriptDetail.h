// Internals of the boot scene's FirstScript that its tests reach; nothing else includes this.
#pragma once

#include "app/BootPackageCheck.h"
#include "transfer/EngineWebRequestHandler.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace FirstScriptDetail {

// A "Content-Length" value: a count of bytes in decimal, with optional surrounding white space
// and an optional "+". Throws std::invalid_argument for anything else, a negative value included.
int64_t ParseInt64(const std::string& text);

// The time-out of the HEAD request that asks for the package's size: the download request's.
constexpr double kHeadTimeoutSeconds = Tolvik::EngineWebRequestHandler::kTimeoutSeconds;
// The one the boot scene uses (tests shorten it). Main thread only.
inline double headTimeoutSeconds = kHeadTimeoutSeconds;

// Beside the hot-update folder, in the writable data folder: where a package is unpacked (its top
// folder "hotupdate" lands inside it) and where the live folder is moved aside while the new one
// is renamed in.
constexpr const char* kStagingSuffix = ".staging";
constexpr const char* kAsideSuffix = ".old";

// Reads the package file at `path` into `bytes` and checks it with `publicKey`: nothing when it
// is accepted (`directory` then holds what the check read), otherwise why it is refused. A file
// larger than `maxSize` is refused before it is read, and one whose tail holds no signed end
// record before the rest is read.
std::optional<std::string> ReadPackage(const std::string& path, const std::string& publicKey,
                                       uint64_t maxSize, std::string& bytes,
                                       BootPackageCheck::Directory& directory);

// Removes or rolls back what an unpack stopped half way (a crash, a kill) left beside the
// hot-update folder of `dataPath`: the staging folder goes; a moved-aside folder goes when the
// hot-update folder holds the new version, and is renamed back when that is missing or empty.
void RecoverHotUpdateFolder(const std::string& dataPath);

// Called on the unzip worker with each entry's name before it is unpacked (tests stop or fail the
// worker there); null for none. Set it only while no worker runs.
void SetUnzipEntryHook(std::function<void(const std::string&)> hook);

} // namespace FirstScriptDetail
