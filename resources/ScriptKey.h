// The key of the encrypted Lua scripts: a setting with a built-in default of 25 printable ASCII
// characters, of which DES uses the first 8 (ResourceUtils::DecryptLuaFile). The content packer
// encrypts with the same setting. A host that ships its own key sets it before the first script
// loads. The key is never written to any log. Main thread only.
#pragma once

#include <string>

namespace Tolvik {

class ScriptKey {
public:
    static constexpr const char* kDefault = "Qn7#vR2m!Lx9@Tp4$Wk6&Zc8*";

    static const std::string& Get();
    static void Set(std::string key);
    // Back to kDefault.
    static void Reset();
};

} // namespace Tolvik
