#include "tools/packer/ContentPacker.h"

#include <nettle/md5.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>

#include "engine/BundleWriter.h"
#include "engine/Directory.h"
#include "engine/File.h"
#include "resources/BundleOffset.h"
#include "resources/ResourceUtils.h"

namespace packer {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what) { throw PackError(what); }

void CheckBundleName(const std::string& name) {
    if (name.empty()) Fail("a bundle has no name");
    if (name == Tolvik::ResourceUtils::AssetBundleFolder || name == Tolvik::ResourceUtils::AssetBundleFileList)
        Fail("the bundle name '" + name + "' is taken by the manifest bundle or the asset list");
    if (name.find('\\') != std::string::npos || name.find('|') != std::string::npos)
        Fail("the bundle name '" + name + "' may not contain \"\\\" or \"|\"");
    if (name.front() == '/' || name.back() == '/') Fail("the bundle name '" + name + "' must be a relative path");
    size_t start = 0;
    for (;;) {
        size_t slash = name.find('/', start);
        std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..")
            Fail("the bundle name '" + name + "' has an empty, \".\" or \"..\" segment");
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (name.find_first_of(" \t\r\n") == 0 || name.find_last_of(" \t\r\n") == name.size() - 1)
        Fail("the bundle name '" + name + "' may not start or end with white space");
}

void CheckAssetPath(const std::string& bundle, const std::string& path) {
    const std::string where = "bundle '" + bundle + "': asset '" + path + "'";
    if (path.empty()) Fail("bundle '" + bundle + "' has an asset without a path");
    if (path.find('|') != std::string::npos) Fail(where + ": an asset path may not contain \"|\"");
    if (path.find_first_of(" \t\r\n") == 0 || path.find_last_of(" \t\r\n") == path.size() - 1)
        Fail(where + ": an asset path may not start or end with white space");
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

}  // namespace

void ContentPacker::Check(const ContentSpec& content) {
    std::unordered_map<std::string, const BundleSpec*> byName;
    for (const BundleSpec& b : content.bundles) {
        CheckBundleName(b.name);
        if (!byName.emplace(b.name, &b).second) Fail("the bundle '" + b.name + "' is listed twice");
        std::unordered_set<std::string> paths;
        for (const AssetSpec& a : b.assets) {
            CheckAssetPath(b.name, a.path);
            if (a.objects.empty()) Fail("bundle '" + b.name + "': asset '" + a.path + "' has no objects");
            if (!paths.insert(engine::BundleFile::LowerAscii(a.path)).second)
                Fail("bundle '" + b.name + "': the asset '" + a.path + "' is listed twice");
        }
    }
    for (const BundleSpec& b : content.bundles)
        for (const BundleSpec& other : content.bundles)
            if (other.name.starts_with(b.name + "/"))
                Fail("the bundle '" + b.name + "' would be both a file and the folder of '" + other.name + "'");
    for (const BundleSpec& b : content.bundles)
        for (const std::string& d : b.dependencies)
            if (!byName.contains(d)) Fail("bundle '" + b.name + "' depends on the unknown bundle '" + d + "'");
    // Depth-first search for a cycle; 1 = on the current path, 2 = done.
    std::unordered_map<std::string, int> mark;
    std::function<void(const BundleSpec&, std::vector<std::string>&)> visit = [&](const BundleSpec& b,
                                                                                 std::vector<std::string>& path) {
        int& m = mark[b.name];
        if (m == 2) return;
        path.push_back(b.name);
        if (m == 1) {
            std::string cycle;
            for (const std::string& n : path) cycle += (cycle.empty() ? "" : " -> ") + n;
            Fail("the bundle dependencies form a cycle: " + cycle);
        }
        m = 1;
        for (const std::string& d : b.dependencies) visit(*byName.at(d), path);
        mark[b.name] = 2;
        path.pop_back();
    };
    for (const BundleSpec& b : content.bundles) {
        std::vector<std::string> path;
        visit(b, path);
    }
}

PackResult ContentPacker::Pack(const ContentSpec& content, const fs::path& outputRoot, const PackOptions& options) {
    Check(content);
    const fs::path folder = outputRoot / Tolvik::ResourceUtils::AssetBundleFolder;
    std::vector<std::pair<fs::path, std::vector<uint8_t>>> files;
    std::vector<engine::BundleWriter::ManifestEntry> manifest;
    nlohmann::json list = nlohmann::json::array();
    for (const BundleSpec& b : content.bundles) {
        engine::BundleWriter writer(b.name);
        for (const AssetSpec& a : b.assets) {
            std::vector<engine::BundleWriter::Object> objects;
            for (const ObjectSpec& o : a.objects) objects.push_back({o.kind, o.name, o.payload});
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

    PackResult result;
    try {
        for (auto& [file, bytes] : files) Write(file, bytes, result);
    } catch (const engine::IOException& e) {
        Fail(std::string("cannot write the output: ") + e.what());
    }
    return result;
}

}  // namespace packer
