#include "lua/FirstAwakeLua.h"

#include "engine/Fields.h"
#include "lua/LuaManager.h"

namespace Tolvik {

namespace {

bool IsBlank(const std::string& s) { return s.find_first_not_of(" \t\n\r\f\v") == std::string::npos; }

// Runs the text as written (not trimmed).
void Run(const std::string& script) {
    if (!IsBlank(script)) LuaManager::Instance()->DoString(script);
}

} // namespace

void FirstAwakeLua::DeclareFields(engine::FieldList<FirstAwakeLua>& fields) {
    fields.Add("awakeScript", &FirstAwakeLua::awakeScript).Add("startScript", &FirstAwakeLua::startScript);
}

void FirstAwakeLua::Awake() { Run(awakeScript); }

void FirstAwakeLua::Start() { Run(startScript); }

} // namespace Tolvik
