// Turns a ContentSpec into what the framework reads, under `outputRoot`/assetbundles/:
//   assetbundles    the manifest bundle: every bundle with its direct dependencies and the MD5
//                   of its bundle data as 128-bit hash; never padded
//   assetlist.txt   {"list": ["<asset path>|<bundle name>", ...]} in bundle and asset order
//   <bundle name>   one bundle file per bundle (a name with "/" makes sub-folders), each starting
//                   with BundleOffset::ForName(name) padding bytes when padding is asked for
// The content is checked first; nothing is written when it is refused (PackError). The files are
// written into a staging folder beside assetbundles/, which then replaces an earlier assetbundles/
// whole, by renames; when a write fails (PackError) the earlier output stays as it was.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/packer/ContentSpec.h"

namespace packer {

struct PackOptions {
    bool padding = false;
};

struct PackResult {
    std::vector<std::filesystem::path> files; // every file written, at its final place
};

class ContentPacker {
public:
    static PackResult Pack(const ContentSpec& content, const std::filesystem::path& outputRoot,
                           const PackOptions& options = {});
    // The checks Pack makes: bundle names, dependencies (known, no cycles), asset paths (valid
    // UTF-8, and one asset list key, the lower-cased path, once in the whole content).
    static void Check(const ContentSpec& content);
};

} // namespace packer
