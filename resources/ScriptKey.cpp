/*
 * Keeps the key in one function-local string, built from kDefault on first use, which Get, Set and
 * Reset share.
 */
#include "resources/ScriptKey.h"

namespace Tolvik {

namespace {
std::string& Value() {
    static std::string key = ScriptKey::kDefault;
    return key;
}
} // namespace

const std::string& ScriptKey::Get() { return Value(); }

void ScriptKey::Set(std::string key) { Value() = std::move(key); }

void ScriptKey::Reset() { Value() = kDefault; }

} // namespace Tolvik
