#include "tools/packer/ContentSpecCheck.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ObjectJson.h"
#include "engine/Scene.h"
#include "tools/packer/ContentSpec.h"

#include <algorithm>
#include <limits>
#include <lua.hpp>
#include <nlohmann/json.hpp>

namespace packer {

using nlohmann::json;

namespace {

[[noreturn]] void Fail(const std::string& what) { throw PackError(what); }

// 1 + the line feeds before `offset`.
size_t LineAt(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    return 1 +
           static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(offset), '\n'));
}

// "ui/Panel.json:3" or "bundle 'ui', asset 'P', line 3"; no line when `line` is 0.
std::string At(const TextSource& source, size_t line) {
    if (line == 0) return source.name;
    return source.name + (source.isFile ? ":" : ", line ") + std::to_string(line);
}

// The text of a JSON library error without its "[json.exception...] " prefix.
std::string Reason(const char* what) {
    std::string_view text(what);
    if (text.starts_with("[json.exception.")) {
        size_t end = text.find("] ");
        if (end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    return std::string(text);
}

json Parse(std::string_view text, const TextSource& source, const char* what) {
    try {
        return json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        // `byte` counts from 1 and names the character where the parse stopped.
        Fail(At(source, LineAt(text, e.byte == 0 ? 0 : e.byte - 1)) + ": the " + what +
             " is not JSON: " + Reason(e.what()));
    }
}

// The line of the first name the reader's message quotes ('Tolvik.NoSuchView'), found as a JSON
// text in the document; 0 when there is none. The reader keeps no positions, so this is where a
// user looks first, not a proof.
size_t LineOfQuotedName(std::string_view text, const std::string& message) {
    size_t open = message.find('\'');
    if (open == std::string::npos) return 0;
    size_t close = message.find('\'', open + 1);
    if (close == std::string::npos) return 0;
    const std::string quoted = json(message.substr(open + 1, close - open - 1)).dump();
    size_t at = text.find(quoted);
    return at == std::string_view::npos ? 0 : LineAt(text, at);
}

} // namespace

struct ContentCheck::Impl {
    std::unique_ptr<engine::Engine> engine; // made for the checks when the process runs none
    lua_State* lua = nullptr;

    ~Impl() {
        if (lua) lua_close(lua);
    }

    // Builds `tree` on a shelf of a scene of its own that is never active, then drops it all.
    void Build(const json& tree, std::string_view text, const TextSource& source, const char* what) {
        if (!engine && !engine::Engine::Exists()) engine = std::make_unique<engine::Engine>();
        auto holder = std::make_unique<engine::Scene>("tolvik-packer check", source.name, -1);
        engine::GameObject* shelf = engine::GameObject::Create("Check Holder", holder.get());
        shelf->SetActive(false);
        try {
            engine::FromJson(tree, &shelf->GetTransform());
        } catch (const engine::ObjectJsonError& e) {
            Fail(At(source, LineOfQuotedName(text, e.what())) + ": the " + what +
                 " cannot be built: " + e.what());
        }
    }
};

ContentCheck::ContentCheck() : impl_(std::make_unique<Impl>()) {}
ContentCheck::~ContentCheck() = default;

void ContentCheck::Template(std::string_view text, const TextSource& source) {
    impl_->Build(Parse(text, source, "template"), text, source, "template");
}

void ContentCheck::Scene(std::string_view text, const TextSource& source) {
    json doc = Parse(text, source, "scene");
    if (!doc.is_object() || !doc.contains("roots") || !doc["roots"].is_array())
        Fail(At(source, 0) + ": a scene must be a JSON object with a \"roots\" list of object trees");
    for (const json& root : doc["roots"])
        impl_->Build(root, text, source, "scene");
}

void ContentCheck::Audio(std::string_view text, const TextSource& source) {
    json doc = Parse(text, source, "audio clip");
    const json* length = doc.is_object() && doc.contains("length") ? &doc["length"] : nullptr;
    if (!length || !length->is_number() || !(length->get<double>() >= 0) ||
        length->get<double>() > std::numeric_limits<float>::max())
        Fail(At(source, 0) + ": an audio clip needs a \"length\" of 0 or more seconds, got " +
             (length ? length->dump() : std::string("none")));
}

void ContentCheck::LuaScript(std::string_view text, const TextSource& source) {
    if (!impl_->lua) {
        impl_->lua = luaL_newstate();
        if (!impl_->lua) Fail("cannot check the Lua scripts: no memory for a Lua state");
    }
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    lua_State* L = impl_->lua;
    // Text chunks only, as the script loader takes them; "@" makes the messages start with the
    // file's name and the line.
    const std::string chunkName = "@" + source.name;
    const int status = luaL_loadbufferx(L, text.data(), text.size(), chunkName.c_str(), "t");
    std::string message =
        status == LUA_OK ? "" : (lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)");
    lua_settop(L, 0);
    // Lua's own message starts with "<file>:<line>:".
    if (status != LUA_OK) Fail(message + " (the Lua script does not compile)");
}

} // namespace packer
