// The Lua host in debug mode: plain script files under "../../Assets/Lua/", the file loader's
// fallback and complaint, the name rule as the loaders apply it, and the editor loader.
#include <gtest/gtest.h>

#include "LuaFixture.h"
#include "engine/File.h"

namespace {

using namespace luatest;
using luabind::Bytes;
using Tolvik::LuaManager;

std::string Text(const std::optional<Bytes>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
}

// root/Assets/Lua holds the fixture scripts; the current folder is root/run/here, so the debug
// search path "../../Assets/Lua/" reaches them.
class LuaDebugModeTest : public LuaTest {
protected:
    TempFolder root;
    fs::path here = root.Path() / "run" / "here";
    // A pointer, because the folder can only be entered once SetUp has created it. It is declared
    // after root, so it is also destroyed before root.
    std::unique_ptr<CurrentFolder> cwd;

    void SetUp() override {
        LuaTest::SetUp();
        fs::create_directories(root.Path() / "Assets");
        fs::copy(FixtureScripts(), root.Path() / "Assets" / "Lua", fs::copy_options::recursive);
        fs::create_directories(here);
        // The folder must exist by now: changing to a missing one throws.
        cwd = std::make_unique<CurrentFolder>(here);
        PackFixture(); // the data bundle AppMain reads
        // Has to come after LuaTest::SetUp, which resets the setting to false, and before the
        // first Lua() of a test, since a manager that is already running keeps the mode it was
        // created with.
        LuaManager::LuaDebug = true;
    }
    void TearDown() override {
        // Goes back to the previous folder while root still exists, so the process is not left
        // standing inside a temporary folder whose owner is gone.
        cwd.reset();
        LuaTest::TearDown();
    }
};

TEST_F(LuaDebugModeTest, AppMainRunsFromPlainFiles) {
    LuaManager& lua = Lua();
    // InitSearchPaths was cleared by the reset, so the debug path stands alone.
    EXPECT_EQ(lua.SearchPaths(), std::vector<std::string>{"../../Assets/Lua/"});
    EXPECT_EQ(Eval("App.greeting").AsString(), "hello, fixture");
    EXPECT_EQ(Eval("debug.getinfo(App.greeter.Greet).source").AsString(),
              "@../../Assets/Lua/game/greeter.lua");
    EXPECT_TRUE(lua.GetLuaFunction("EngineBeforeDispose"));
    EXPECT_EQ(Errors() + Exceptions(), 0);
}

TEST_F(LuaDebugModeTest, AMissingModuleIsLoggedAndTheNameItselfIsTried) {
    // The file lies under root/run/here and not under root/Assets/Lua, so the search path misses
    // it. Only the bare relative name solo/mod.lua reaches it, which is why the chunk source
    // carries no "../../" prefix.
    WriteFile(here / "solo" / "mod.lua", "return debug.getinfo(1, 'S').source");
    Lua();
    EXPECT_EQ(Eval("require 'solo.mod'").AsString(), "@solo/mod.lua") << "read from the current folder";
    EXPECT_NE(ErrorOf("require 'nope'").find("module 'nope' not found"), std::string::npos);
    EXPECT_EQ(Errors("Load lua file failed: nope.lua, file is not existed."), 1);
    // The total of one shows that the fallback that succeeded logged nothing; the single complaint
    // belongs to 'nope'.
    EXPECT_EQ(Errors(), 1);
}

TEST_F(LuaDebugModeTest, TheLoadersRewriteTheModuleName) {
    LuaManager& lua = Lua();
    // One trailing ".lua" is dropped, dots become slashes, then ".lua" is added. So "a.lua.lua"
    // goes to "a.lua", "a/lua" and "a/lua.lua", while "Config.LUA" keeps its ending as a folder
    // step because the case differs.
    const std::pair<const char*, const char*> cases[] = {
        {"ui.main", "ui/main.lua"},       {"ui.main.lua", "ui/main.lua"}, {"ui/main.lua", "ui/main.lua"},
        {"Config.LUA", "Config/LUA.lua"}, {"a.lua.lua", "a/lua.lua"},
    };
    for (const auto& [name, path] : cases) {
        // The loaders overwrite their argument, so each call needs a fresh copy of the name.
        std::string rewritten = name;
        EXPECT_FALSE(lua.ExternScriptLoader(rewritten)) << name;
        EXPECT_EQ(rewritten, path) << "a module no path has keeps the module path";
        rewritten = name;
        EXPECT_FALSE(LuaManager::EditorBaseLoader(rewritten));
        EXPECT_EQ(rewritten, path);
    }
    // This path occurs once in the table, hence the count of 1; ui/main.lua comes up three times.
    EXPECT_EQ(Errors("Load lua file failed: Config/LUA.lua, file is not existed."), 1);
    EXPECT_EQ(Errors("Load lua file failed: Assets/Lua/Config/LUA.lua, file is not existed."), 1)
        << "the editor loader names the path it tried";

    WriteFile(root.Path() / "Assets" / "Lua" / "ui" / "main.lua", "return 'ui main'");
    std::string name = "ui.main";
    EXPECT_EQ(Text(lua.ExternScriptLoader(name)), "return 'ui main'");
    EXPECT_EQ(name, "../../Assets/Lua/ui/main.lua") << "the path it read";

    // From Lua: bytes, path = mgr:ExternScriptLoader(name).
    luabind::LuaValues r =
        lua.DoString("return Tolvik.LuaManager.Instance:ExternScriptLoader('ui.main.lua')");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].AsString(), "return 'ui main'");
    EXPECT_EQ(r[1].AsString(), "../../Assets/Lua/ui/main.lua");
}

TEST_F(LuaDebugModeTest, TheEditorLoaderReadsOnlyUnderLuaPath) {
    // Relative to the current folder this is Assets/Lua/tools/grid.lua. On success the name keeps
    // the module path without that prefix, unlike ExternScriptLoader, which hands back the full
    // path it read.
    WriteFile(here / "Assets" / "Lua" / "tools" / "grid.lua", "return 'grid'");
    std::string name = "tools.grid";
    EXPECT_EQ(Text(LuaManager::EditorBaseLoader(name)), "return 'grid'");
    EXPECT_EQ(name, "tools/grid.lua");
    name = "AppMain"; // present under ../../Assets/Lua, which this loader does not search
    EXPECT_FALSE(LuaManager::EditorBaseLoader(name));
    EXPECT_EQ(Errors("Load lua file failed: Assets/Lua/AppMain.lua, file is not existed."), 1);
}

} // namespace
