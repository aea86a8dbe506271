// Shared set-up of the Lua host tests: the resource tests' engine and temporary content roots, the
// fixture content of tests/lua/content packed with the packer's code (its scripts encrypted into
// the bundle "lua"), the host's static settings reset around every test, and a few helpers.
#pragma once

#include "lua/LuaManager.h"
#include "resources/ScriptKey.h"
#include "tests/resources/ContentFixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace luatest {

namespace fs = std::filesystem;
using restest::TempFolder;
using restest::WriteFile;

inline fs::path FixtureContent() { return fs::path(TOLVIK_SOURCE_DIR) / "tests" / "lua" / "content"; }
inline fs::path FixtureScripts() { return FixtureContent() / "lua"; }

// Makes `folder` the current folder for the life of the object.
class CurrentFolder {
public:
    explicit CurrentFolder(const fs::path& folder) : previous_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~CurrentFolder() {
        std::error_code ec;
        fs::current_path(previous_, ec);
    }

private:
    fs::path previous_;
};

class LuaTest : public restest::ContentTest {
protected:
    void SetUp() override { ResetSettings(); }
    void TearDown() override { ResetSettings(); }

    static void ResetSettings() {
        Tolvik::LuaManager::LuaDebug = false;
        Tolvik::LuaManager::InitSearchPaths.clear();
        Tolvik::LuaManager::LuaMemoryLimit = 0;
        Tolvik::LuaManager::LuaCollectorStepKiB = 0;
        Tolvik::ScriptKey::Reset();
    }

    // The fixture content with its scripts encrypted under `key`.
    static packer::ContentSpec Fixture(const std::string& key = Tolvik::ScriptKey::Get()) {
        return packer::ContentSpec::ReadFolder(FixtureContent(), key);
    }
    void PackFixture() { Pack(Fixture()); }

    Tolvik::LuaManager& Lua() { return *Tolvik::LuaManager::Instance(); }
    luabind::LuaValue Eval(const std::string& expression) {
        luabind::LuaValues r = Lua().DoString("return " + expression);
        return r.empty() ? luabind::LuaValue() : r[0];
    }
    // The message of the LuaError that running `chunk` throws, or "" when it runs.
    std::string ErrorOf(const std::string& chunk) {
        try {
            Lua().DoString(chunk);
        } catch (const luabind::LuaError& e) {
            return e.Message();
        }
        return "";
    }
};

} // namespace luatest
