#include "tools/packer/ContentPacker.h"

#include "engine/BundleWriter.h"
#include "engine/Directory.h"
#include "engine/File.h"
#include "engine/UnicodeText.h"
#include "resources/BundleOffset.h"
#include "resources/ResourceUtils.h"

#include <functional>
#include <nettle/md5.h>
#include <nlohmann/json.hpp>
#include <unistd.h>
#include <unordered_map>

namespace packer {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what) { throw PackError(what); }

bool HasOuterWhiteSpace(const std::string& text) {
    return engine::UnicodeText::Trim(text).size() != text.size();
}

// Well-formed UTF-8 (RFC 3629): no stray or missing continuation bytes, no overlong forms, no
// surrogates, nothing past U+10FFFF. The asset list is JSON text, which holds nothing else.
bool IsUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (text.size() - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

void CheckBundleName(const std::string& name) {
    if (name.empty()) Fail("a bundle has no name");
    // A bundle name is a file name below assetbundles/: a NUL would cut it short.
    if (name.find('\0') != std::string::npos)
        Fail("the bundle name '" + Tolvik::ResourceUtils::Printable(name) + "' holds a NUL byte");
    if (!IsUtf8(name))
        Fail("the bundle name '" + Tolvik::ResourceUtils::Printable(name) + "' is not valid UTF-8");
    // The manifest bundle and the asset list are files of the output folder: a bundle may neither
    // be one of them nor make one of them its folder, in any case.
    const std::string firstSegment = engine::UnicodeText::FileNameKey(name.substr(0, name.find('/')));
    for (const char* taken :
         {Tolvik::ResourceUtils::AssetBundleFolder, Tolvik::ResourceUtils::AssetBundleFileList})
        if (firstSegment == engine::UnicodeText::FileNameKey(taken))
            Fail("the bundle name '" + name + "' is taken by the manifest bundle or the asset list");
    if (name.find('\\') != std::string::npos || name.find('|') != std::string::npos)
        Fail("the bundle name '" + name + "' may not contain \"\\\" or \"|\"");
    if (name.front() == '/' || name.back() == '/')
        Fail("the bundle name '" + name + "' must be a relative path");
    size_t start = 0;
    for (;;) {
        size_t slash = name.find('/', start);
        std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..")
            Fail("the bundle name '" + name + "' has an empty, \".\" or \"..\" segment");
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (HasOuterWhiteSpace(name))
        Fail("the bundle name '" + name + "' may not start or end with white space");
}

void CheckAssetPath(const std::string& bundle, const std::string& path) {
    const std::string where = "bundle '" + bundle + "': asset '" + path + "'";
    if (path.empty()) Fail("bundle '" + bundle + "' has an asset without a path");
    if (!IsUtf8(path))
        Fail("bundle '" + bundle + "': the asset path '" + Tolvik::ResourceUtils::Printable(path) +
             "' is not valid UTF-8");
    if (path.find('|') != std::string::npos) Fail(where + ": an asset path may not contain \"|\"");
    if (HasOuterWhiteSpace(path)) Fail(where + ": an asset path may not start or end with white space");
}

// Bundle files must stay apart on case-insensitive file systems too: no two names may fold to one
// file, and no name may fold to the folder of another.
void CheckBundleFilesApart(const ContentSpec& content) {
    std::unordered_map<std::string, const std::string*> byKey;
    for (const BundleSpec& b : content.bundles) {
        auto [it, added] = byKey.emplace(engine::UnicodeText::FileNameKey(b.name), &b.name);
        if (!added)
            Fail("the bundle names '" + *it->second + "' and '" + b.name +
                 "' are one file on a case-insensitive file system");
    }
    for (const auto& [key, name] : byKey)
        for (const auto& [otherKey, other] : byKey)
            if (otherKey.starts_with(key + "/"))
                Fail("the bundle '" + *name + "' would be both a file and the folder of '" + *other + "'");
}

engine::Hash128 Md5(const std::vector<uint8_t>& data) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, data.size(), data.data());
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof digest, digest);
    return engine::Hash128::FromBytes(digest);
}

void Write(const fs::path& file, const std::vector<uint8_t>& bytes, PackResult& result) {
    engine::Directory::CreateDirectory(file.parent_path().string());
    engine::File::WriteAllBytes(file.string(), bytes);
    result.files.push_back(file);
}

// Puts the whole folder `staging` in the place of `target`: the earlier `target` (if any) is moved
// aside to `earlier`, `staging` renamed to `target`, then the earlier one removed. When the second
// rename fails, the earlier folder goes back.
void SwitchIn(const fs::path& staging, const fs::path& target, const fs::path& earlier) {
    std::error_code ec;
    auto fail = [&](const std::string& what) {
        fs::remove_all(staging, ec);
        Fail("cannot write the output: " + what);
    };
    fs::remove_all(earlier, ec);
    const bool hadEarlier = fs::symlink_status(target, ec).type() != fs::file_type::not_found;
    if (hadEarlier) {
        fs::rename(target, earlier, ec);
        if (ec) fail("cannot move the earlier '" + target.string() + "' aside: " + ec.message());
    }
    fs::rename(staging, target, ec);
    if (ec) {
        const std::string why = ec.message();
        if (hadEarlier) {
            fs::rename(earlier, target, ec);
            if (ec)
                fail("cannot move the new output to '" + target.string() + "': " + why +
                     "; the earlier output is kept in '" + earlier.string() + "'");
        }
        fail("cannot move the new output to '" + target.string() + "': " + why);
    }
    if (hadEarlier) fs::remove_all(earlier, ec); // the new output is in place: a leftover is harmless
}

} // namespace

void ContentPacker::Check(const ContentSpec& content) {
    std::unordered_map<std::string, const BundleSpec*> byName;
    // The asset list's key of each path (what the bundle manager tells apart) and where it is. The
    // list maps a key to one bundle, so a key may occur once in the whole content.
    struct Place {
        const BundleSpec* bundle;
        const AssetSpec* asset;
    };
    std::unordered_map<std::string, Place> byKey;
    for (const BundleSpec& b : content.bundles) {
        CheckBundleName(b.name);
        if (!byName.emplace(b.name, &b).second) Fail("the bundle '" + b.name + "' is listed twice");
        for (const AssetSpec& a : b.assets) {
            CheckAssetPath(b.name, a.path);
            if (a.objects.empty()) Fail("bundle '" + b.name + "': asset '" + a.path + "' has no objects");
            auto [it, added] = byKey.emplace(engine::UnicodeText::ToLower(a.path), Place{&b, &a});
            if (added) continue;
            if (it->second.bundle == &b)
                Fail("bundle '" + b.name + "': the asset '" + a.path + "' is listed twice");
            Fail("the asset '" + it->second.asset->path + "' of bundle '" + it->second.bundle->name +
                 "' and the asset '" + a.path + "' of bundle '" + b.name +
                 "' are one asset to the asset list (asset paths are told apart regardless of case)");
        }
    }
    CheckBundleFilesApart(content);
    for (const BundleSpec& b : content.bundles)
        for (const std::string& d : b.dependencies)
            if (!byName.contains(d))
                Fail("bundle '" + b.name + "' depends on the unknown bundle '" + d + "'");
    // Depth-first search for a cycle; 1 = on the current path, 2 = done.
    std::unordered_map<std::string, int> mark;
    std::function<void(const BundleSpec&, std::vector<std::string>&)> visit =
        [&](const BundleSpec& b, std::vector<std::string>& path) {
            int& m = mark[b.name];
            if (m == 2) return;
            path.push_back(b.name);
            if (m == 1) {
                std::string cycle;
                for (const std::string& n : path)
                    cycle += (cycle.empty() ? "" : " -> ") + n;
                Fail("the bundle dependencies form a cycle: " + cycle);
            }
            m = 1;
            for (const std::string& d : b.dependencies)
                visit(*byName.at(d), path);
            mark[b.name] = 2;
            path.pop_back();
        };
    for (const BundleSpec& b : content.bundles) {
        std::vector<std::string> path;
        visit(b, path);
    }
}

PackResult ContentPacker::Pack(const ContentSpec& content, const fs::path& outputRoot,
                               const PackOptions& options) {
    Check(content);
    const fs::path folder = outputRoot / Tolvik::ResourceUtils::AssetBundleFolder;
    std::vector<std::pair<fs::path, std::vector<uint8_t>>> files;
    std::vector<engine::BundleWriter::ManifestEntry> manifest;
    nlohmann::json list = nlohmann::json::array();
    for (const BundleSpec& b : content.bundles) {
        engine::BundleWriter writer(b.name);
        for (const AssetSpec& a : b.assets) {
            std::vector<engine::BundleWriter::Object> objects;
            for (const ObjectSpec& o : a.objects)
                objects.push_back({o.kind, o.name, o.payload});
            writer.AddAsset(a.path, std::move(objects));
            list.push_back(a.path + "|" + b.name);
        }
        std::vector<uint8_t> data = writer.Write();
        manifest.push_back({b.name, Md5(data), b.dependencies});
        if (options.padding) data = writer.Write(Tolvik::BundleOffset::ForName(b.name));
        files.emplace_back(folder / fs::path(b.name), std::move(data));
    }
    engine::BundleWriter manifestWriter(Tolvik::ResourceUtils::AssetBundleFolder);
    manifestWriter.AddManifest(manifest);
    files.emplace_back(folder / Tolvik::ResourceUtils::AssetBundleFolder, manifestWriter.Write());
    std::string listText = nlohmann::json{{"list", list}}.dump(1);
    files.emplace_back(folder / Tolvik::ResourceUtils::AssetBundleFileList,
                       std::vector<uint8_t>(listText.begin(), listText.end()));

    // Everything goes into a staging folder beside the target first; only once every file is
    // written does it replace the earlier output, by renames. A failure on the way leaves the
    // earlier output as it was.
    const std::string tag = std::to_string(::getpid());
    const fs::path staging = outputRoot / (".assetbundles.staging-" + tag);
    const fs::path earlier = outputRoot / (".assetbundles.earlier-" + tag);
    std::error_code ec;
    const bool rootExisted = fs::exists(outputRoot, ec);
    PackResult result;
    try {
        fs::remove_all(staging, ec); // left by an earlier run of this process id that was cut off
        for (auto& [file, bytes] : files) {
            Write(staging / file.lexically_relative(folder), bytes, result);
            result.files.back() = file;
        }
    } catch (const engine::IOException& e) {
        fs::remove_all(staging, ec);
        if (!rootExisted) fs::remove(outputRoot, ec); // only when empty
        Fail(std::string("cannot write the output: ") + e.what());
    }
    SwitchIn(staging, folder, earlier);
    return result;
}

} // namespace packer
