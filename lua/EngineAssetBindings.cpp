// Lua's view of the engine's text assets (the raw asset of a loaded text, a script's source).
#include "engine/TextAsset.h"
#include "lua/detail/Bindings.h"
#include "luabind/Class.h"

namespace Tolvik::detail {

void RegisterEngineAssetClasses() {
    luabind::Class<engine::TextAsset>("Engine.TextAsset")
        .Property("text", &engine::TextAsset::text)
        .Property("bytes", [](const engine::TextAsset& t) { return t.bytes(); });
}

} // namespace Tolvik::detail
