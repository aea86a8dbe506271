// TolvikHttpRequest as the game's scripts reach it: through the Lua host.
#include <gtest/gtest.h>

#include "tests/lua/LuaFixture.h"
#include "tests/transfer/LoopbackServer.h"
#include "tests/transfer/TransferFixture.h"
#include "transfer/TolvikHttpRequest.h"

namespace {

// Runs a Lua script that sends requests to the loopback server, then pumps engine frames until the
// callbacks have filled the script's global table got. The base URL is reached through a static
// accessor and outlives a single test, so it is cleared both before and after each one; a leftover
// value would give the request created without a base a host to reach.
class LuaHostHttpTest : public luatest::LuaTest {
protected:
    transfertest::LoopbackServer server;

    void SetUp() override {
        LuaTest::SetUp();
        Tolvik::TolvikHttpRequest::baseUrl().clear();
        PackFixture();
    }
    void TearDown() override {
        Tolvik::TolvikHttpRequest::baseUrl().clear();
        LuaTest::TearDown();
    }
};

TEST_F(LuaHostHttpTest, ScriptsSendAndDownloadWithoutKeepingTheObject) {
    server.AddFile("data.txt", "payload");
    server.server.Post("/login", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("welcome " + req.get_param_value("user"), "text/plain");
    });
    auto globals = Lua().LuaEnv()->Globals();
    globals.Set("BASE", server.Url(""));
    globals.Set("FILE", server.FileUrl("data.txt"));
    globals.Set("SAVE", (writable.Path() / "data.txt").string());
    Lua().DoString(R"(
        got = {}
        Tolvik.TolvikHttpRequest.Create(BASE):Send(2, "/login", { user = "ann" }, function(r, ok, text)
            got.post = text
        end)
        Tolvik.TolvikHttpRequest.Create():DownFile(FILE, SAVE, nil, function(r, ok, code, path)
            got.code = code
        end, false)
        Tolvik.TolvikHttpRequest.Create():Send(1, "/login", nil, function(r, ok, text) got.head = text end)
        collectgarbage()
    )");
    // This is checked before any frame runs: with no base URL, the callback for the relative
    // "/login" has already been called inside Send, with this error text.
    EXPECT_EQ(Eval("got.head").AsString(), "创建HTTPRequest失败");
    ASSERT_TRUE(transfertest::RunFramesUntil(eng, [&] {
        // Collecting on each pass puts pressure on requests still in flight, since the script kept
        // no reference to them.
        Lua().DoString("collectgarbage()");
        return Eval("got.post ~= nil and got.code ~= nil").AsBool();
    }));
    EXPECT_EQ(Eval("got.post").AsString(), "welcome ann");
    EXPECT_EQ(Eval("got.code").AsInteger(), 200);
    EXPECT_EQ(transfertest::ReadFile(writable.Path() / "data.txt"), "payload");
}

} // namespace
