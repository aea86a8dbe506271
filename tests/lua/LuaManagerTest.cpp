// The Lua host in bundle mode: creation and the entry module, script assets through the search
// paths, DoString and DoStringSafe, the function registry, the frame tick and teardown.
#include "lua/LuaManager.h"

#include "LuaFixture.h"
#include "engine/GameObject.h"
#include "resources/AssetBundleManager.h"
#include "tools/packer/ScriptCipher.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using namespace luatest;
using luabind::LuaError;
using luabind::LuaFunctionHandle;
using luabind::LuaTableHandle;
using luabind::LuaValues;
using Tolvik::LuaManager;

// An encrypted script at any asset path (AddLuaScript always puts it under Assets/LuaBundle/).
void AddScriptAt(packer::ContentSpec& spec, const std::string& bundle, const std::string& assetPath,
                 const std::string& source) {
    // A view of the bytes of source, not a copy; it is used only within this call. Encryption
    // takes the key that is set at this moment, so a test that changes the key must do so before
    // adding scripts.
    std::span<const uint8_t> plain(reinterpret_cast<const uint8_t*>(source.data()), source.size());
    spec.AddAsset(bundle, assetPath, engine::AssetKind::Text,
                  packer::ScriptCipher::Encrypt(plain, Tolvik::ScriptKey::Get()));
}

// The cast is unchecked: it relies on the installed bundle manager being an AssetBundleManager.
Tolvik::AssetBundleManager& Bundles() {
    return *static_cast<Tolvik::AssetBundleManager*>(Tolvik::BundleManager::Instance());
}

// Runs in bundle mode without further set-up, because LuaTest::SetUp resets LuaDebug to false.
class LuaManagerTest : public LuaTest {};

// ---- creation and the entry module ----

TEST_F(LuaManagerTest, CreationRunsAppMainFromEncryptedScriptsInABundle) {
    // Packing comes before the first Lua(), since that call creates the manager and creation
    // already requires AppMain from the bundles.
    PackFixture();
    LuaManager& lua = Lua();
    EXPECT_EQ(lua.GetGameObject().GetName(), "Tolvik.LuaManager (Singleton)");
    EXPECT_EQ(lua.SearchPaths(), std::vector<std::string>{"Assets/LuaBundle/"});
    EXPECT_EQ(Eval("App.searchPaths[1]").AsString(), "Assets/LuaBundle/") << "set before AppMain ran";
    EXPECT_EQ(Eval("App.greeting").AsString(), "hello, fixture");
    EXPECT_EQ(Eval("App.hello").AsString(), "hello from a bundle") << "AppMain reached the bundle manager";
    EXPECT_EQ(Infos("AppMain: hello, fixture"), 1);
    EXPECT_TRUE(Bundles().HoldBundleNames().contains("lua")) << "the scripts' bundle stays loaded";
    // The chunk name is the asset path the script came from.
    EXPECT_EQ(Eval("debug.getinfo(App.greeter.Greet).source").AsString(),
              "@Assets/LuaBundle/game/greeter.lua.bytes");
    EXPECT_EQ(Errors() + Exceptions(), 0);
    // Lua() asks for the instance again, so equal addresses show that no second manager was built.
    EXPECT_EQ(&Lua(), &lua) << "one manager";
}

TEST_F(LuaManagerTest, ModuleNamesFollowTheNameRule) {
    packer::ContentSpec spec = Fixture();
    // Added before Pack, with the same key the fixture scripts were encrypted under, so that one
    // key opens the whole bundle.
    spec.AddLuaScript("lua", "Config/LUA.lua", "return 'upper'", Tolvik::ScriptKey::Get());
    Pack(spec);
    Lua();
    // Three spellings of one module load the same script (each is its own package.loaded entry).
    for (const char* name : {"game.config", "game.config.lua", "game/config.lua"})
        EXPECT_EQ(Eval(std::string("require('") + name + "').version").AsInteger(), 3) << name;
    // The extension test is case-sensitive: Config.LUA is Config/LUA.lua.
    EXPECT_EQ(Eval("require 'Config.LUA'").AsString(), "upper");
    // A failing module names its asset; a missing one is reported by require, with no log line.
    EXPECT_NE(ErrorOf("require 'broken'").find("Assets/LuaBundle/broken.lua.bytes:3: broken module raised"),
              std::string::npos);
    // Bundle mode stays silent here, whereas the file loader of debug mode logs an error for the
    // same situation.
    EXPECT_NE(ErrorOf("require 'game.nothing'").find("module 'game.nothing' not found"), std::string::npos);
    EXPECT_EQ(Errors(), 0);
}

TEST_F(LuaManagerTest, SearchPathsComeNewestFirstThenModePathThenInitPaths) {
    // Set before Lua(), because the paths are taken over when the environment is created. The
    // first entry deliberately lacks its trailing slash.
    LuaManager::InitSearchPaths = {"Assets/Extra", "Assets/More/"};
    packer::ContentSpec spec = Fixture();
    AddScriptAt(spec, "extra", "Assets/Extra/extra.lua.bytes", "return 'from extra'");
    Pack(spec);
    LuaManager& lua = Lua();
    // Each added path goes to the front, so adding A and then B gives B, A, followed by the paths
    // from creation.
    lua.AddSearchPath("A");
    lua.AddSearchPath("B");
    EXPECT_EQ(lua.SearchPaths(),
              (std::vector<std::string>{"B", "A", "Assets/LuaBundle/", "Assets/Extra", "Assets/More/"}));
    // The paths are tried in order: B, A and Assets/LuaBundle/ have no such script, and the fourth
    // gives Assets/Extra/extra.lua.bytes. The list itself still shows the path as it was written.
    EXPECT_EQ(Eval("require 'extra'").AsString(), "from extra") << "a separator is put after Assets/Extra";
    // Backslashes in a search path become slashes.
    lua.SearchPaths({"Assets\\Extra"});
    // Clearing package.loaded forces a new search; otherwise require would return the cached
    // module and the replaced path list would go untested.
    EXPECT_EQ(Lua().DoString("package.loaded.extra = nil; return require 'extra'")[0].AsString(),
              "from extra");
    // Neither AddSearchPath nor the replacement of the list writes back to the static setting, so
    // later environments start from the same paths.
    EXPECT_EQ(LuaManager::InitSearchPaths, (std::vector<std::string>{"Assets/Extra", "Assets/More/"}));
}

TEST_F(LuaManagerTest, SearchPathsThatCannotServeAreSkipped) {
    LuaManager::InitSearchPaths = {"Assets/Extra/"};
    packer::ContentSpec spec = Fixture();
    // shadow: a texture under the bundle path, the script under Assets/Extra.
    spec.AddAsset("tex", "Assets/LuaBundle/shadow.lua.bytes", engine::AssetKind::Texture, {1, 2, 3});
    // The same module name exists under both paths. Assets/LuaBundle/ is tried first and yields a
    // texture, so the loader has to go on to Assets/Extra/ to find text.
    AddScriptAt(spec, "extra", "Assets/Extra/shadow.lua.bytes", "return 'shadow script'");
    // gone: listed under the bundle path, but its bundle file is missing.
    AddScriptAt(spec, "gone", "Assets/LuaBundle/gone.lua.bytes", "return 'unreachable'");
    AddScriptAt(spec, "extra", "Assets/Extra/gone.lua.bytes", "return 'gone script'");
    Pack(spec);
    // Removed after packing, so the asset is still listed while its bundle cannot be opened.
    fs::remove(PackagedBundles() / "gone");
    Lua();
    EXPECT_EQ(Eval("require 'shadow'").AsString(), "shadow script");
    EXPECT_TRUE(Bundles().HoldBundleNames().contains("tex")) << "the skipped asset's bundle stays held";
    EXPECT_TRUE(Bundles().HoldBundleNames().contains("extra"));
    // A bundle that fails to load counts as a miss for that path, not as the end of the search.
    EXPECT_EQ(Eval("require 'gone'").AsString(), "gone script");
}

TEST_F(LuaManagerTest, ScriptsLoadAsTextOnly) {
    // A separate environment, so that the bytecode can be produced before the manager exists;
    // creating the manager would already run AppMain.
    luabind::LuaEnvironment scratch;
    std::string bytecode = scratch.DoString("return string.dump(function() return 1 end)")[0].AsString();
    packer::ContentSpec spec;
    spec.AddLuaScript("lua", "AppMain.lua", bytecode, Tolvik::ScriptKey::Get());
    Pack(spec);
    Lua();
    // The refused chunk is AppMain itself, so the error arises in the creation callback and turns
    // up in the log as an exception instead of reaching the test as a LuaError.
    EXPECT_EQ(Exceptions("attempt to load a binary chunk"), 1);
}

TEST_F(LuaManagerTest, AFailingAppMainLeavesTheEnvironmentInPlace) {
    // Starts from an empty spec, not from Fixture(), so there is a bundle with a script in it but
    // no AppMain.
    packer::ContentSpec spec;
    spec.AddLuaScript("lua", "other.lua", "return 'other'", Tolvik::ScriptKey::Get());
    Pack(spec);
    LuaManager& lua = Lua();
    EXPECT_EQ(Exceptions("module 'AppMain' not found"), 1)
        << "the engine logs the creation callback's failure";
    EXPECT_EQ(Errors(), 0) << "the bundle loader itself logs nothing";
    // An assertion that stops the test, because the Eval below needs an environment to run in.
    ASSERT_TRUE(lua.LuaEnv());
    EXPECT_EQ(lua.SearchPaths(), std::vector<std::string>{"Assets/LuaBundle/"});
    EXPECT_EQ(Eval("require 'other'").AsString(), "other") << "the loader stays installed";
}

TEST_F(LuaManagerTest, TheScriptKeyIsTheSettingAndIsNeverLogged) {
    EXPECT_EQ(LuaManager::encryptKey(), Tolvik::ScriptKey::kDefault);
    const std::string key = "Another#Key!For$Scripts42";
    // The order matters: the key is set first, then the content is packed under it, and only then
    // does the first Eval create the manager, which decrypts AppMain with it.
    Tolvik::ScriptKey::Set(key);
    EXPECT_EQ(LuaManager::encryptKey(), key);
    Pack(Fixture(key));
    EXPECT_EQ(Eval("Tolvik.LuaManager.encryptKey").AsString(), key) << "Lua can read it";
    EXPECT_EQ(Eval("App.greeting").AsString(), "hello, fixture");

    // Scripts that do not decrypt under the key are compiled as they are, and fail.
    Tolvik::ScriptKey::Set(Tolvik::ScriptKey::kDefault);
    // The spelling with ".lua" has its own package.loaded entry, so a copy of game.config loaded
    // earlier cannot answer and the loader must read the script again under the changed key.
    EXPECT_FALSE(ErrorOf("require 'game.config.lua'").empty());
    // Looks for the first eight characters of each key, so a message that quotes only the
    // beginning of a key is caught as well.
    for (const auto& e : log.Entries()) {
        EXPECT_EQ(e.condition.find(key.substr(0, 8)), std::string::npos) << e.condition;
        EXPECT_EQ(e.condition.find(std::string(Tolvik::ScriptKey::kDefault).substr(0, 8)), std::string::npos);
    }
}

// ---- running chunks ----

TEST_F(LuaManagerTest, DoStringReturnsEveryResultAndThrowsLuaErrors) {
    PackFixture();
    LuaValues r = Lua().DoString("return 1, 'two', nil");
    // The trailing nil counts as a result: three values, not two.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].AsInteger(), 1);
    EXPECT_EQ(r[1].AsString(), "two");
    EXPECT_TRUE(r[2].IsNil());
    // DoString names its chunk "chunk", which Lua shows as [string "chunk"], followed by the line
    // within the chunk.
    EXPECT_EQ(ErrorOf("error('boom')"), "[string \"chunk\"]:1: boom");
    // Lua sees the results as a sequence.
    EXPECT_EQ(Eval("Tolvik.LuaManager.Instance:DoString('return 4, 5')[2]").AsInteger(), 5);
}

TEST_F(LuaManagerTest, DoStringSafeAnswersTrueOnFailure) {
    PackFixture();
    // Starts with one value, so the size of 2 below proves that the old contents were replaced and
    // not kept or appended to.
    std::optional<LuaValues> rets = LuaValues{1};
    // The returned flag means "failed": false here is success.
    EXPECT_FALSE(Lua().DoStringSafe("return 1, 2", rets));
    ASSERT_TRUE(rets);
    ASSERT_EQ(rets->size(), 2u);
    EXPECT_EQ((*rets)[1].AsInteger(), 2);

    // rets still holds the two values of the previous call, so finding it empty afterwards shows
    // that a failure clears it.
    EXPECT_TRUE(Lua().DoStringSafe("error('safe boom')", rets));
    EXPECT_FALSE(rets) << "rets is null after a failure";
    EXPECT_EQ(Errors("safe boom"), 1);

    // From Lua: failed, rets = mgr:DoStringSafe(chunk).
    LuaValues fromLua = Lua().DoString(R"lua(
        local mgr = Tolvik.LuaManager.Instance
        local okFailed, okRets = mgr:DoStringSafe("return 7")
        local badFailed, badRets = mgr:DoStringSafe("error('inner')")
        return okFailed, okRets[1], badFailed, badRets)lua");
    // Results arrive in the order of the Lua return: the flag and first value of the good call,
    // then the flag and results of the bad one.
    EXPECT_FALSE(fromLua[0].AsBool());
    EXPECT_EQ(fromLua[1].AsInteger(), 7);
    EXPECT_TRUE(fromLua[2].AsBool());
    EXPECT_TRUE(fromLua[3].IsNil());
}

TEST_F(LuaManagerTest, NewTableMakesAnEmptyTable) {
    PackFixture();
    LuaTableHandle t = Lua().NewTable();
    EXPECT_TRUE(t.Pairs().empty());
    t.Set("k", 5);
    // The handle refers to the table and does not copy it: k was set through the handle, and Lua
    // reads it through the global T.
    Lua().LuaEnv()->Globals().Set("T", t);
    EXPECT_EQ(Eval("T.k").AsInteger(), 5);
}

// ---- the function registry ----

TEST_F(LuaManagerTest, AppMainRegistersTheFunctionsTheFrameworkCalls) {
    PackFixture();
    LuaFunctionHandle ad = Lua().GetLuaFunction("adLuaCallback");
    ASSERT_TRUE(ad);
    // The registered function gives its status argument back, so the result shows that arguments
    // and return value both cross the boundary.
    EXPECT_EQ(ad.Call<int>(1, "shown"), 1);
    EXPECT_EQ(ad.Call<int>(2, "closed"), 2);
    // Lua counts from 1, so entry 2 is the second call, the one with "closed".
    EXPECT_EQ(Eval("App.adCalls[2].text").AsString(), "closed");

    LuaFunctionHandle before = Lua().GetLuaFunction("EngineBeforeDispose");
    ASSERT_TRUE(before);
    before.Call<void>();
    // The framework's call passes no arguments, and the script recorded how many it received.
    EXPECT_EQ(Eval("App.beforeDisposeArgs").AsInteger(), 0);
    EXPECT_EQ(Infos("AppMain: EngineBeforeDispose"), 1);
}

TEST_F(LuaManagerTest, RegistryReplacesRemovesAndAnswersNull) {
    PackFixture();
    LuaManager& lua = Lua();
    EXPECT_FALSE(lua.GetLuaFunction("missing"));
    lua.RemoveLuaFunction("missing"); // nothing happens

    // Taken before the replacement, to see what happens to a handle that a caller still keeps.
    LuaFunctionHandle old = lua.GetLuaFunction("adLuaCallback");
    auto fresh = Eval("function(status) return status * 10 end").AsFunction();
    lua.AddLuaFunction("adLuaCallback", fresh);
    EXPECT_EQ(lua.GetLuaFunction("adLuaCallback").Call<int>(4), 40);
    try {
        // Replacing disposes the registered handle, and this copy shares that state, so calling it
        // must throw. Callers should therefore fetch a function by name when they need it instead
        // of keeping the handle.
        old.Call<void>(1, "x");
        ADD_FAILURE() << "the replaced handle was not disposed";
    } catch (const LuaError& e) {
        EXPECT_EQ(std::string(e.what()), luabind::kHandleNotSet);
    }

    // Registering the registered function again keeps it usable.
    lua.AddLuaFunction("adLuaCallback", lua.GetLuaFunction("adLuaCallback"));
    // 5 * 10 = 50. Here the old and the new entry are the same function, so disposing the old one
    // as in a normal replacement would leave the registry with a dead handle.
    EXPECT_EQ(lua.GetLuaFunction("adLuaCallback").Call<int>(5), 50);

    lua.RemoveLuaFunction("adLuaCallback");
    EXPECT_FALSE(lua.GetLuaFunction("adLuaCallback"));
    // fresh was never taken back from the registry, yet it is dead too: AddLuaFunction shares the
    // caller's handle, and removal ends it for everyone.
    EXPECT_THROW(fresh.Call<void>(1), LuaError) << "removal disposes the handle";

    // From Lua.
    EXPECT_TRUE(Eval(R"lua((function()
        local mgr = Tolvik.LuaManager.Instance
        mgr:AddLuaFunction("fromLua", function(a, b) return a + b end)
        return mgr:GetLuaFunction("fromLua")(2, 3) == 5 and mgr:GetLuaFunction("none") == nil
    end)())lua")
                    .AsBool());
    // A function registered by Lua is reachable from C++ under the same name: 20 + 22 = 42.
    EXPECT_EQ(lua.GetLuaFunction("fromLua").Call<int>(20, 22), 42);
}

// ---- the frame tick ----

TEST_F(LuaManagerTest, TheCollectorStepOfTheTickIsASettingOfNewEnvironments) {
    PackFixture();
    EXPECT_EQ(Lua().LuaEnv()->TickCollectorStep(), 0u) << "none by default: Lua paces its collector";
    // The step is read when an environment is created, so the running one has to go before the new
    // value can show.
    Tolvik::LuaManager::DoDispose();
    Frames(1);
    Tolvik::LuaManager::LuaCollectorStepKiB = 32;
    EXPECT_EQ(Lua().LuaEnv()->TickCollectorStep(), 32u);
    // Several ticks, so that the step runs repeatedly on a live environment and the scripts' state
    // can be checked afterwards.
    Frames(3); // ticks with the step
    EXPECT_EQ(Eval("App.greeting").AsString(), "hello, fixture");
}

TEST_F(LuaManagerTest, TheFrameTickDrainsReleasesFromOtherThreads) {
    PackFixture();
    // The table is referred to only by a weak value, so once a handle is taken, that handle alone
    // keeps it alive, and Weak[1] shows whether its reference still exists.
    Lua().DoString("Weak = setmetatable({}, {__mode = 'v'}); Weak[1] = {}");
    auto handle = std::make_unique<LuaTableHandle>(Eval("Weak[1]").AsTable());
    // The handle is moved into the thread and released there. Joining makes sure the release has
    // happened before the collection below, so the table's survival is not a matter of timing.
    std::thread([h = std::move(handle)]() mutable { h.reset(); }).join();
    Lua().DoString("collectgarbage()");
    EXPECT_FALSE(Eval("Weak[1]").IsNil()) << "the release waits for the main thread";
    // The tick carries out the waiting release on the main thread; only then can the next
    // collection free the table and clear the weak entry.
    Frames(1);
    Lua().DoString("collectgarbage()");
    EXPECT_TRUE(Eval("Weak[1]").IsNil());
}

// ---- teardown ----

TEST_F(LuaManagerTest, DisposeEmptiesTheRegistryAndClosesTheEnvironment) {
    PackFixture();
    LuaManager& lua = Lua();
    // The table, the function and the shared environment pointer are all taken before Dispose, so
    // that they outlive it.
    LuaTableHandle table = lua.NewTable();
    LuaFunctionHandle ad = lua.GetLuaFunction("adLuaCallback");
    std::shared_ptr<luabind::LuaEnvironment> env = lua.LuaEnv();
    lua.Dispose();

    EXPECT_FALSE(lua.GetLuaFunction("adLuaCallback"));
    EXPECT_FALSE(lua.GetLuaFunction("EngineBeforeDispose"));
    EXPECT_EQ(lua.LuaEnv(), env) << "LuaEnv keeps the disposed environment";
    EXPECT_TRUE(env->IsDisposed());
    // Three ways into the closed environment: a table handle, a function handle and the manager
    // itself. Each must give the same LuaError and not touch the closed Lua state.
    for (const auto& use : std::vector<std::function<void()>>{
             [&] { table.Get("k"); }, [&] { ad.Call<void>(1, "x"); }, [&] { lua.DoString("return 1"); }}) {
        try {
            use();
            ADD_FAILURE() << "a disposed environment was used";
        } catch (const LuaError& e) {
            EXPECT_EQ(std::string(e.what()), luabind::kEnvironmentDisposed);
        }
    }
    std::optional<LuaValues> rets;
    // DoStringSafe reports the disposed environment through its flag, where DoString throws.
    EXPECT_TRUE(lua.DoStringSafe("return 1", rets));
    Frames(2);                // the tick of a disposed environment does nothing
    lua.Dispose();            // nor does a second Dispose
    table = LuaTableHandle(); // releasing outliving handles is a no-op
    ad = LuaFunctionHandle();
}

TEST_F(LuaManagerTest, DisposeFromLuaIsRefused) {
    PackFixture();
    // Once through the manager and once directly on the environment. In both cases Lua is in the
    // middle of running the chunk, and closing its state would pull the stack from under the call.
    for (const char* chunk :
         {"Tolvik.LuaManager.Instance:Dispose()", "Tolvik.LuaManager.Instance.LuaEnv:Dispose()"}) {
        EXPECT_NE(ErrorOf(chunk).find(luabind::kDisposeWhileRunning), std::string::npos) << chunk;
        EXPECT_FALSE(Lua().LuaEnv()->IsDisposed());
        // The refusal has to come before anything is emptied; otherwise a failed Dispose would
        // leave a running environment without its registered functions.
        EXPECT_TRUE(Lua().GetLuaFunction("adLuaCallback")) << "the registry is left as it was";
    }
    EXPECT_EQ(Eval("App.greeting").AsString(), "hello, fixture");
}

TEST_F(LuaManagerTest, DoDisposeThenTheNextInstanceBuildsAFreshEnvironment) {
    PackFixture();
    Lua().DoString(
        "Marker = 1; KeptEnv = Tolvik.LuaManager.Instance.LuaEnv"); // Lua holds its own environment
    // Besides allowing the IsDisposed check, this pointer keeps the old object allocated, so the
    // new environment cannot get the same address and the comparison below is reliable.
    std::shared_ptr<luabind::LuaEnvironment> first = Lua().LuaEnv();
    LuaManager::DoDispose();
    // Disposal is explicit and does not wait for the last reference: both this test and the Lua
    // global KeptEnv still hold the environment.
    EXPECT_TRUE(first->IsDisposed());
    EXPECT_EQ(Infos("'Tolvik.LuaManager (Singleton) Dispose!"), 1);
    Frames(1);

    LuaManager& second = Lua();
    EXPECT_NE(second.LuaEnv(), first);
    EXPECT_TRUE(Eval("Marker").IsNil());
    // The log spans both environments: one line from the first AppMain and one from the second.
    EXPECT_EQ(Infos("AppMain: hello, fixture"), 2) << "AppMain ran again";
    EXPECT_TRUE(second.GetLuaFunction("EngineBeforeDispose"));
}

TEST_F(LuaManagerTest, SettingsWrittenFromLuaApplyToTheNextEnvironment) {
    PackFixture();
    // Changes two settings while an environment is running; the checks below separate the static
    // values, which change at once, from the environment's own copies.
    Lua().DoString("Tolvik.LuaManager.InitSearchPaths = {'X/'}; Tolvik.LuaManager.LuaDebug = true");
    EXPECT_EQ(LuaManager::InitSearchPaths, std::vector<std::string>{"X/"});
    EXPECT_TRUE(LuaManager::LuaDebug);
    EXPECT_EQ(Lua().SearchPaths(), std::vector<std::string>{"Assets/LuaBundle/"})
        << "the running environment is unchanged";
    EXPECT_EQ(Eval("require('game.config').version").AsInteger(), 3) << "and keeps its bundle loader";

    LuaManager::DoDispose();
    Frames(1);
    // Debug mode puts its file path where the bundle path was, and X/ from InitSearchPaths follows
    // it.
    EXPECT_EQ(Lua().SearchPaths(), (std::vector<std::string>{"../../Assets/Lua/", "X/"}));
    // This test packs bundles only and places no plain script files, so the new environment finds
    // no AppMain.
    EXPECT_EQ(Errors("Load lua file failed: AppMain.lua, file is not existed."), 1)
        << "debug mode reads files";
}

TEST_F(LuaManagerTest, TheMemoryLimitSettingAppliesToEachNewEnvironment) {
    PackFixture();
    EXPECT_EQ(Lua().LuaEnv()->MemoryLimit(), 0u) << "unlimited by default";
    LuaManager::DoDispose();
    Frames(1);
    // Set between two environments, as the limit is applied at creation: 64 * 1024 * 1024 =
    // 67108864 bytes.
    LuaManager::LuaMemoryLimit = 64 * 1024 * 1024;
    EXPECT_EQ(Lua().LuaEnv()->MemoryLimit(), 64u * 1024 * 1024);
    EXPECT_EQ(Eval("App.greeting").AsString(), "hello, fixture");
    // Asks for 600 MiB against a limit of 64 MiB. pcall returns false and the message, and
    // select(2, ...) keeps the message.
    EXPECT_EQ(Eval("select(2, pcall(string.rep, 'x', 600 * 1024 * 1024))").AsString(), "not enough memory");
    // A small allocation still works afterwards, so hitting the limit fails one request and does
    // not ruin the environment.
    EXPECT_EQ(Eval("#string.rep('x', 1024)").AsInteger(), 1024);
}

} // namespace
