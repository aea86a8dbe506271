/*
 * Builds the content description that the packer works from, either piece by piece through the Add
 * calls or by reading a folder's content.json and the files it names. Both ways find or create a
 * bundle by name and append to it, so bundles and assets keep the order in which they were added.
 * A folder read takes the listed bundles first and the Lua scripts after them, and turns failed
 * reads and refused content into a PackError. Rules that need the whole content, such as unknown
 * dependencies or an asset path used twice, are left to ContentPacker::Check.
 */
#include "tools/packer/ContentSpec.h"

#include "engine/File.h"
#include "resources/ResourceUtils.h"
#include "tools/packer/ContentSpecCheck.h"
#include "tools/packer/ScriptCipher.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace packer {

namespace fs = std::filesystem;
using nlohmann::json;

// Cuts at the first dot, not the last: "ui/icon.atlas.png" gives "icon". A name that begins with a
// dot is kept whole, since cutting there would leave nothing. A path ending in "/" gives an empty
// name.
std::string ObjectNameOf(std::string_view assetPath) {
    size_t slash = assetPath.find_last_of('/');
    std::string_view file = slash == std::string_view::npos ? assetPath : assetPath.substr(slash + 1);
    size_t dot = file.find('.');
    return std::string(dot == std::string_view::npos || dot == 0 ? file : file.substr(0, dot));
}

// A repeated name returns the existing entry, so two content.json entries of one name merge into
// one bundle. The reference points into the vector: a later call that adds a bundle may move the
// elements and leave it dangling.
BundleSpec& ContentSpec::Bundle(const std::string& name) {
    for (BundleSpec& b : bundles)
        if (b.name == name) return b;
    bundles.push_back(BundleSpec{name, {}, {}});
    return bundles.back();
}

// The asset gets a single object named after its path. Repeated paths are not noticed here;
// ContentPacker::Check refuses them.
void ContentSpec::AddAsset(const std::string& bundle, const std::string& path, engine::AssetKind kind,
                           std::vector<uint8_t> payload) {
    Bundle(bundle).assets.push_back(
        AssetSpec{path, {ObjectSpec{kind, ObjectNameOf(path), std::move(payload)}}});
}

void ContentSpec::AddText(const std::string& bundle, const std::string& path, std::string_view text) {
    AddAsset(bundle, path, engine::AssetKind::Text, std::vector<uint8_t>(text.begin(), text.end()));
}

void ContentSpec::AddLuaScript(const std::string& bundle, const std::string& modulePath,
                               std::string_view source, const std::string& scriptKey) {
    std::span<const uint8_t> plain(reinterpret_cast<const uint8_t*>(source.data()), source.size());
    // The module path keeps its own extension: "ui/Main.lua" ends in "ui/Main.lua.bytes".
    std::string path = Tolvik::ResourceUtils::luaBundlePath + modulePath + ".bytes";
    AddAsset(bundle, path, engine::AssetKind::Text, ScriptCipher::Encrypt(plain, scriptKey));
}

namespace {

// KindOf spells these words out again in its error message, so a new kind has to be added in both
// places.
const std::pair<const char*, engine::AssetKind> kKinds[] = {
    {"text", engine::AssetKind::Text},       {"texture", engine::AssetKind::Texture},
    {"audio", engine::AssetKind::AudioClip}, {"template", engine::AssetKind::Template},
    {"scene", engine::AssetKind::Scene},
};

class FolderReader {
public:
    FolderReader(fs::path folder, std::string key) : folder_(std::move(folder)), key_(std::move(key)) {}

    ContentSpec Read() {
        fs::path specPath = folder_ / "content.json";
        std::string text = ReadText(specPath, "content.json");
        // With exceptions switched off, bad JSON comes back as a discarded value, which becomes a
        // PackError below instead of a json exception.
        json doc = json::parse(text, nullptr, false);
        if (doc.is_discarded()) Fail("content.json is not valid JSON");
        if (!doc.is_object()) Fail("content.json must hold a JSON object");
        ContentSpec spec;
        if (doc.contains("bundles")) {
            if (!doc["bundles"].is_array()) Fail("\"bundles\" must be a list");
            for (const json& b : doc["bundles"])
                ReadBundle(b, spec);
        }
        // Read after the bundles, so that scripts can join a bundle declared there, which keeps
        // its place and its dependencies.
        if (doc.contains("lua")) ReadLua(doc["lua"], spec);
        return spec;
    }

private:
    [[noreturn]] static void Fail(const std::string& what) { throw PackError(what); }

    static std::string Text(const json& obj, const char* key, const std::string& where) {
        // The test for the key must come first: indexing a const json object with a missing key is
        // undefined. An empty text passes.
        if (!obj.contains(key) || !obj[key].is_string()) Fail(where + ": \"" + key + "\" must be a text");
        return obj[key].get<std::string>();
    }

    std::string ReadText(const fs::path& file, const std::string& shown) const {
        std::vector<uint8_t> bytes = ReadBytes(file, shown);
        return std::string(bytes.begin(), bytes.end());
    }

    std::vector<uint8_t> ReadBytes(const fs::path& file, const std::string& shown) const {
        try {
            return engine::File::ReadAllBytes(file.string());
        } catch (const engine::IOException& e) {
            Fail("cannot read " + shown + ": " + e.what());
        }
    }

    // A content file named relative to the content folder, which it may not leave: not by its
    // name, nor through a symbolic link on the way.
    fs::path ContentFile(const std::string& relative, const std::string& where) const {
        // System calls end a path at the first NUL, so the file opened would not be the one named.
        if (relative.find('\0') != std::string::npos)
            Fail(where + ": the file name '" + Tolvik::ResourceUtils::Printable(relative) +
                 "' holds a NUL byte");
        fs::path p(relative);
        // An absolute path would replace folder_ in the join below instead of extending it. ".."
        // is compared with whole path parts, so "a..b" is allowed but "ui/../x" is refused even
        // though it would stay inside.
        if (relative.empty() || p.is_absolute() ||
            std::any_of(p.begin(), p.end(), [](const fs::path& part) { return part == ".."; }))
            Fail(where + ": the file '" + relative + "' must lie inside the content folder");
        CheckInside(folder_ / p, relative, where);
        return folder_ / p;
    }

    // Fails when `file`, with its symbolic links followed, lies outside the content folder. What
    // does not exist is left to the read, which reports it.
    void CheckInside(const fs::path& file, const std::string& shown, const std::string& where) const {
        std::error_code ec;
        const fs::path real = fs::weakly_canonical(file, ec);
        if (ec) return;
        const fs::path root = fs::weakly_canonical(folder_, ec);
        if (ec) return;
        // Compares part by part, not as text: with the root "/a/content", the file "/a/content2/x"
        // differs at the second name and is refused, though its text starts with the root's.
        if (std::mismatch(root.begin(), root.end(), real.begin(), real.end()).first != root.end())
            Fail(where + ": the file '" + shown +
                 "' leads out of the content folder through a symbolic link");
    }

    static engine::AssetKind KindOf(const std::string& type, const std::string& where) {
        for (auto& [name, kind] : kKinds)
            if (type == name) return kind;
        Fail(where + ": unknown asset type '" + type + "' (text, texture, audio, template or scene)");
    }

    // When both "text" and "file" are given, "text" wins; with neither, the missing "file" is
    // reported.
    ObjectSpec ReadObject(const json& o, const std::string& defaultName, const std::string& where) {
        if (!o.is_object()) Fail(where + " must be an object");
        ObjectSpec spec;
        spec.kind = KindOf(Text(o, "type", where), where);
        spec.name = o.contains("name") ? Text(o, "name", where) : defaultName;
        // Catches a sub-asset without a name too, as its default name is empty.
        if (spec.name.empty()) Fail(where + ": \"name\" must be a text");
        TextSource source;
        if (o.contains("text")) {
            std::string t = Text(o, "text", where);
            spec.payload.assign(t.begin(), t.end());
            source = {where, false};
        } else {
            std::string file = Text(o, "file", where);
            spec.payload = ReadBytes(ContentFile(file, where), file);
            source = {file, true};
        }
        // What would fail only when the player loads it is refused now.
        const std::string_view text(reinterpret_cast<const char*>(spec.payload.data()), spec.payload.size());
        if (spec.kind == engine::AssetKind::Template) check_.Template(text, source);
        if (spec.kind == engine::AssetKind::Scene) check_.Scene(text, source);
        if (spec.kind == engine::AssetKind::AudioClip) check_.Audio(text, source);
        return spec;
    }

    void ReadBundle(const json& b, ContentSpec& spec) {
        if (!b.is_object()) Fail("every entry of \"bundles\" must be an object");
        std::string name = Text(b, "name", "a bundle");
        std::string where = "bundle '" + name + "'";
        // The reference stays valid through this method because nothing below adds another bundle
        // to the spec.
        BundleSpec& bundle = spec.Bundle(name);
        if (b.contains("dependencies")) {
            if (!b["dependencies"].is_array()) Fail(where + ": \"dependencies\" must be a list of names");
            for (const json& d : b["dependencies"]) {
                if (!d.is_string()) Fail(where + ": \"dependencies\" must be a list of names");
                // The name may belong to a bundle listed later, so whether it exists can't be
                // judged yet.
                bundle.dependencies.push_back(d.get<std::string>());
            }
        }
        if (!b.contains("assets")) return;
        if (!b["assets"].is_array()) Fail(where + ": \"assets\" must be a list");
        for (const json& a : b["assets"]) {
            if (!a.is_object()) Fail(where + ": every asset must be an object");
            AssetSpec asset;
            asset.path = Text(a, "path", where + ", an asset");
            std::string at = where + ", asset '" + asset.path + "'";
            // The asset's own object goes first and its sub-assets follow in their listed order,
            // which the packer keeps.
            asset.objects.push_back(ReadObject(a, ObjectNameOf(asset.path), at));
            if (a.contains("subAssets")) {
                if (!a["subAssets"].is_array()) Fail(at + ": \"subAssets\" must be a list");
                for (const json& s : a["subAssets"])
                    asset.objects.push_back(ReadObject(s, "", at + ", a sub-asset"));
            }
            bundle.assets.push_back(std::move(asset));
        }
    }

    void ReadLua(const json& lua, ContentSpec& spec) {
        if (!lua.is_object()) Fail("\"lua\" must be an object");
        std::string folder = Text(lua, "folder", "\"lua\"");
        std::string bundle = lua.contains("bundle") ? Text(lua, "bundle", "\"lua\"") : "lua";
        fs::path root = ContentFile(folder, "\"lua\"");
        std::error_code ec;
        if (!fs::is_directory(root, ec)) Fail("\"lua\": the folder '" + folder + "' does not exist");
        std::vector<fs::path> scripts;
        // A failed step sets ec and ends the loop; the test after it keeps a partial list from
        // being packed.
        for (auto it = fs::recursive_directory_iterator(root, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file() && it->path().extension() == ".lua") scripts.push_back(it->path());
        if (ec) Fail("\"lua\": cannot list '" + folder + "': " + ec.message());
        std::sort(scripts.begin(), scripts.end()); // a stable order for reproducible builds
        // Makes the bundle exist even when the folder holds no scripts.
        spec.Bundle(bundle);
        for (const fs::path& script : scripts) {
            std::string module = script.lexically_relative(root).generic_string();
            // The listing does not enter linked folders, but a link to a regular file passes its
            // test, so each script is checked by itself.
            CheckInside(script, folder + "/" + module, "\"lua\"");
            std::string source = ReadText(script, module);
            // Has to run on the plain source, before AddLuaScript encrypts it.
            check_.LuaScript(source, TextSource{folder + "/" + module, true});
            try {
                spec.AddLuaScript(bundle, module, source, key_);
            } catch (const std::invalid_argument& e) {
                Fail(std::string("cannot encrypt the Lua scripts: ") + e.what());
            }
        }
    }

    fs::path folder_;
    std::string key_;
    ContentCheck check_;
};

} // namespace

ContentSpec ContentSpec::ReadFolder(const fs::path& folder, const std::string& scriptKey) {
    return FolderReader(folder, scriptKey).Read();
}

} // namespace packer
