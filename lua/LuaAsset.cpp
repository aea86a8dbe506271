#include "lua/LuaAsset.h"

#include <algorithm>
#include <stdexcept>

#include "engine/BuiltinAssets.h"
#include "lua/detail/Bindings.h"
#include "luabind/Class.h"
#include "luabind/XXTEA.h"

namespace {

std::string& KeyValue() {
    static std::string key = LuaAsset::kDefaultKey;
    return key;
}

} // namespace

const std::string& LuaAsset::DefaultKey() { return KeyValue(); }
void LuaAsset::SetDefaultKey(std::string key) { KeyValue() = std::move(key); }
void LuaAsset::ResetDefaultKey() { KeyValue() = kDefaultKey; }

std::optional<LuaAsset::Bytes> LuaAsset::GetDecodeBytes() const {
    if (!encode) return data;
    return Security::XXTEA::Decrypt(data, DefaultKey());
}

std::optional<LuaAsset::Bytes> LuaAsset::Require(const std::string& luapath) {
    return Require(luapath, "", 0);
}

std::optional<LuaAsset::Bytes> LuaAsset::Require(std::string luapath, std::string search, int retry) {
    if (retry < 0) throw std::out_of_range("LuaAsset.Require: retry must not be negative");
    for (;;) {
        if (luapath.empty()) return std::nullopt;
        if (luapath.ends_with(".lua")) luapath.erase(luapath.rfind(".lua"));
        std::string module = luapath;
        std::replace(module.begin(), module.end(), '.', '/');
        std::string name = search + module + ".lua";
        if (auto* asset = engine::BuiltinAssets::Load<LuaAsset>(name)) {
            if (std::optional<Bytes> bytes = asset->GetDecodeBytes()) return bytes;
        }
        if (static_cast<size_t>(retry) >= LuaSearchingPaths.size()) return std::nullopt;
        search = LuaSearchingPaths[static_cast<size_t>(retry)];
        ++retry;
    }
}

namespace Tolvik::detail {

void RegisterLuaAsset() {
    luabind::Class<LuaAsset>("LuaAsset")
        .Field("encode", &LuaAsset::encode)
        .Field("data", &LuaAsset::data)
        .Method("GetDecodeBytes", &LuaAsset::GetDecodeBytes)
        .StaticField("LuaSearchingPaths", &LuaAsset::LuaSearchingPaths)
        .Static("Require", [](const std::string& luapath) { return LuaAsset::Require(luapath); })
        .Static("Require", [](std::string luapath, std::string search, int retry) {
            return LuaAsset::Require(std::move(luapath), std::move(search), retry);
        });
}

} // namespace Tolvik::detail
