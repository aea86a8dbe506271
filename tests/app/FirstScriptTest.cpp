#include "app/FirstScript.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/ADManager.h"
#include "app/BootPackageCheck.h"
#include "core/Loom.h"
#include "core/TolvikConsole.h"
#include "core/TolvikManager.h"
#include "engine/Application.h"
#include "engine/AssetBundle.h"
#include "engine/File.h"
#include "resources/BundleManager.h"
#include "tests/app/BootFixture.h"
#include "transfer/ZipHelper.h"

namespace boottest {
namespace {

class FirstScriptTest : public BootTest {
protected:
    fs::path Archive() const { return writable.Path() / "hotupdate.zip"; }

    // Zips a folder "hotupdate" holding a.txt and lua/b.txt into the package, and returns its digest.
    std::string MakePackage() {
        fs::path source = writable.Path() / "source" / "hotupdate";
        WriteFile(source / "a.txt", "alpha");
        WriteFile(source / "lua" / "b.txt", "beta");
        std::vector<std::string> items{source.string()};
        EXPECT_TRUE(Tolvik::ZipHelper::Zip(&items, Archive().string(), "", nullptr, 6));
        std::ifstream in(Archive(), std::ios::binary);
        return *BootPackageCheck::Sha256Hex(in);
    }

    // Presses unzip, waits for the worker, then runs frames until the label shows the outcome.
    void UnzipAndSettle() {
        Press("UnZipBtn");
        Settle();
    }
    // Waits for the worker, then runs frames until the label shows the outcome.
    void Settle() {
        ASSERT_TRUE(boot_->WaitForUnzipWorker(std::chrono::seconds(10)));
        for (int i = 0; i < 5 && Jindu() != "解压成功" && Jindu() != "解压失败"; ++i) Frames(1);
    }

    // The log lines of the unzip, in order.
    std::vector<std::string> UnzipLines() const {
        std::vector<std::string> out;
        for (const auto& e : log.Entries())
            if (e.type == engine::LogType::Log && (e.condition.rfind("准备解压", 0) == 0 || e.condition.rfind("解压", 0) == 0))
                out.push_back(e.condition);
        return out;
    }
};

TEST_F(FirstScriptTest, BootShowsTheScreenSizeAndBringsUpEachServiceOnce) {
    engine::Screen::SetResolution(1080, 2340);
    engine::Application::setTargetFrameRate(30);
    FirstScript& boot = Boot();
    EXPECT_EQ(Label("StatusText"), "1080*2340");
    EXPECT_TRUE(Object("Title").ActiveSelf());
    EXPECT_EQ(engine::Application::targetFrameRate(), FirstScript::kTargetFrameRate);
    EXPECT_TRUE(Hub().isEncrypAssetBundle);
    for (const auto* type : {&Tolvik::TolvikManager::StaticType(), &Tolvik::TolvikConsole::StaticType(),
                             &Tolvik::Loom::StaticType(), &Tolvik::ADManager::StaticType()}) {
        SCOPED_TRACE(type->FullName());
        auto found = engine::Scenes().FindObjectsOfType(*type);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->GetGameObject().GetScene(), &engine::Scenes().PersistentScene());
    }
    for (const char* button : {"UpdateBtn", "NextBtn", "UnZipBtn", "FixBtn", "TestBtn", "LoginBtn"})
        EXPECT_EQ(Object(button).GetComponent<engine::UIButton>()->onClick.ListenerCount(), 1) << button;
    EXPECT_EQ(Jindu(), "");

    // The login SDK is bootstrapped from the settings; the client token reaches no log line.
    ASSERT_TRUE(platform::TapTapSDK::IsInitialized());
    const platform::TapConfig& tap = platform::TapTapSDK::Config();
    EXPECT_EQ(tap.clientId, BootSettings::kDefaultTapClientId);
    EXPECT_EQ(tap.clientToken, BootSettings::kDefaultTapClientToken);
    EXPECT_EQ(tap.serverUrl, BootSettings::kDefaultTapServerUrl);
    EXPECT_EQ(tap.region, platform::TapRegion::CN);
    EXPECT_EQ(platform::TapLogin::ClientId(), BootSettings::kDefaultTapClientId);
    Frames(2);
    for (const auto& e : log.Entries()) EXPECT_EQ(e.condition.find(BootSettings::kDefaultTapClientToken), std::string::npos);
    EXPECT_EQ(Errors(), 0);
    EXPECT_EQ(Exceptions(), 0);
    (void)boot;
}

TEST_F(FirstScriptTest, ReloadingTheBootSceneFindsTheServicesItMadeBefore) {
    engine::Scenes().SetBuildList({{"Scenes/Boot.scene", [](engine::Scene&) { engine::FromJson(BootSceneJson()); }}});
    for (int i = 0; i < 2; ++i) {
        engine::Scenes().LoadScene(0);
        Frames(1);
    }
    EXPECT_EQ(engine::Scenes().FindObjectsOfType(FirstScript::StaticType()).size(), 1u);
    for (const auto* type : {&Tolvik::TolvikManager::StaticType(), &Tolvik::TolvikConsole::StaticType(),
                             &Tolvik::Loom::StaticType(), &Tolvik::ADManager::StaticType()})
        EXPECT_EQ(engine::Scenes().FindObjectsOfType(*type).size(), 1u) << type->FullName();
    EXPECT_EQ(Exceptions(), 0);
}

TEST_F(FirstScriptTest, DeleteRemovesThePackageAndTheHotUpdateFolderAndIsQuietWhenNothingIsThere) {
    Boot();
    WriteFile(Archive(), "zip");
    WriteFile(HotUpdateRoot() / "lua" / "x.lua", "return 1");
    Press("FixBtn");
    EXPECT_FALSE(fs::exists(Archive()));
    EXPECT_FALSE(fs::exists(HotUpdateRoot()));
    EXPECT_TRUE(fs::is_directory(writable.Path()));
    EXPECT_EQ(Jindu(), "已删除");

    boot_->GetGameObject().Find("Jindu")->GetComponent<engine::UIText>()->text = "";
    Press("FixBtn");
    EXPECT_EQ(Jindu(), "已删除");
    EXPECT_EQ(Exceptions(), 0);
    EXPECT_EQ(Errors(), 0);
}

TEST_F(FirstScriptTest, AnAcceptedPackageUnpacksIntoTheHotUpdateFolderAndTheBundlesAreReleased) {
    Pack(restest::BasicContent(), true);
    BootSettings::hotUpdatePackageSha256 = MakePackage();
    Boot();
    ASSERT_NE(Tolvik::BundleManager::Instance()->LoadBundle("common", true), nullptr);
    ASSERT_FALSE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());

    UnzipAndSettle();
    EXPECT_EQ(Jindu(), "解压成功");
    EXPECT_EQ(restest::ReadFile(HotUpdateRoot() / "a.txt"), "alpha");
    EXPECT_EQ(restest::ReadFile(HotUpdateRoot() / "lua" / "b.txt"), "beta");
    std::string data = writable.Str();
    std::vector<std::string> expected{"准备解压111", "准备解压222", "准备解压333", "解压成功", "准备解压444"};
    EXPECT_EQ(UnzipLines(), expected);
    EXPECT_EQ(log.Count(engine::LogType::Log, Archive().string()), 1);
    EXPECT_GE(log.Count(engine::LogType::Log, data), 3);

    Frames(2);
    EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty()) << "the bundle manager let its bundles go";
    EXPECT_NE(engine::Scenes().FindObjectOfType<Tolvik::BundleManager>(), nullptr) << "the manager itself stays";
    EXPECT_EQ(Errors(), 0);
}

TEST_F(FirstScriptTest, APackageThatFailsTheCheckIsReportedLikeAFailedUnzipAndNothingIsUnpacked) {
    struct Case {
        const char* name;
        bool configured;  // an expected digest is set
    } cases[] = {{"no digest configured", false}, {"another digest", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string digest = MakePackage();
        BootSettings::hotUpdatePackageSha256 = c.configured ? std::string(64, 'a') : "";
        (void)digest;
        Boot();
        UnzipAndSettle();
        EXPECT_EQ(Jindu(), "解压失败");
        EXPECT_FALSE(fs::exists(HotUpdateRoot()));
        EXPECT_EQ(log.Count(engine::LogType::Log, "解压失败"), 1);
        EXPECT_EQ(Errors("hot-update package refused"), 1);
        engine::Object::Destroy(&boot_->GetGameObject());
        Frames(1);
        log.Clear();
    }
}

TEST_F(FirstScriptTest, DeleteThenUnzipFailsAndStillDisposesTheBundleManager) {
    Pack(restest::BasicContent(), true);
    BootSettings::hotUpdatePackageSha256 = MakePackage();
    Boot();
    ASSERT_NE(Tolvik::BundleManager::Instance()->LoadBundle("common", true), nullptr);
    Press("FixBtn");
    UnzipAndSettle();
    EXPECT_EQ(Jindu(), "解压失败");
    EXPECT_EQ(log.Count(engine::LogType::Log, "解压失败"), 1);
    Frames(2);
    EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_F(FirstScriptTest, ASecondUnzipPressWhileTheWorkerRunsIsIgnored) {
    // The package is a named pipe: the worker blocks opening it until the test opens the other end.
    ASSERT_EQ(::mkfifo(Archive().c_str(), 0600), 0);
    BootSettings::hotUpdatePackageSha256 = BootPackageCheck::Sha256Hex(std::vector<uint8_t>{'z', 'i', 'p'});
    Boot();
    Press("UnZipBtn");
    Press("UnZipBtn");
    EXPECT_EQ(log.Count(engine::LogType::Log, "解压进行中，忽略本次点击"), 1);
    Frames(2);
    EXPECT_EQ(Jindu(), "") << "the worker has not finished";

    int fd = -1;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         fd < 0 && std::chrono::steady_clock::now() < deadline;)
        if ((fd = ::open(Archive().c_str(), O_WRONLY | O_NONBLOCK)) < 0) std::this_thread::yield();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "zip", 3), 3);
    ::close(fd);
    Settle();
    // The digest matched but the bytes are no archive: the unzip itself fails.
    EXPECT_EQ(Jindu(), "解压失败");
    EXPECT_EQ(log.Count(engine::LogType::Log, "准备解压333"), 1);
    EXPECT_EQ(Errors("[UnzipFile]: "), 1);
}

TEST_F(FirstScriptTest, TheUnzipWorkerRunsToItsEndAfterTheBootSceneIsGone) {
    ASSERT_EQ(::mkfifo(Archive().c_str(), 0600), 0);
    Boot();
    Press("UnZipBtn");
    engine::Scenes().SetBuildList({{"Scenes/Next.scene", nullptr}});
    engine::Scenes().LoadScene(0);
    Frames(1);
    ASSERT_FALSE(boot_.Get());

    int fd = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fd < 0 && std::chrono::steady_clock::now() < deadline)
        if ((fd = ::open(Archive().c_str(), O_WRONLY | O_NONBLOCK)) < 0) std::this_thread::yield();
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Bounded wait for the worker's last line.
    while (Infos("准备解压444") == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(Infos("准备解压444"), 1);
    EXPECT_EQ(Infos("解压失败"), 1) << "no digest is configured";
    Frames(2);
}

TEST_F(FirstScriptTest, SceneButtonsLoadTheSceneFromItsBundleAndAMissingSceneIsAnError) {
    packer::ContentSpec spec = restest::BasicContent();
    std::string login = R"({"roots": [{"name": "LoginRoot"}]})";
    spec.AddAsset("modules/login", FirstScript::kLoginScene, engine::AssetKind::Scene, {login.begin(), login.end()});
    Pack(spec, true);
    Boot();

    Press("NextBtn");
    EXPECT_EQ(Exceptions(std::string("Can't find ") + FirstScript::kLaunchScene), 1);
    Frames(1);
    EXPECT_EQ(engine::Scenes().GetActiveScene().GetRootGameObjects().at(0)->GetName(), "Boot");

    Press("LoginBtn");
    Frames(1);
    EXPECT_EQ(engine::Scenes().GetActiveScene().GetName(), "LoginScene");
    auto roots = engine::Scenes().GetActiveScene().GetRootGameObjects();
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0]->GetName(), "LoginRoot");
    EXPECT_EQ(Errors(), 0);
}

TEST_F(FirstScriptTest, ASceneButtonFinishesAnEngineResetBeforeItLooksUpTheScene) {
    packer::ContentSpec spec =
        packer::ContentSpec::ReadFolder(fs::path(TOLVIK_SOURCE_DIR) / "tests" / "lua" / "content", Tolvik::ScriptKey::Get());
    std::string login = R"({"roots": [{"name": "LoginRoot"}]})";
    spec.AddAsset("modules/login", FirstScript::kLoginScene, engine::AssetKind::Scene, {login.begin(), login.end()});
    spec.AddText("extra", "Assets/Extra/Note.txt", "note");
    Pack(spec, true);
    engine::Scenes().SetBuildList({{"Scenes/Other.scene", nullptr},
                                   {"Scenes/Boot.scene", [](engine::Scene&) { engine::FromJson(BootSceneJson()); }}});
    engine::Scenes().LoadScene(1);
    Frames(1);
    boot_ = engine::Scenes().FindObjectOfType<FirstScript>();
    ASSERT_TRUE(boot_.Get());
    Press("LoginBtn");
    EXPECT_EQ(EngineResetManager::resetSceneIndex, 1) << "the boot scene's build index";
    Frames(1);
    ASSERT_EQ(engine::Scenes().GetActiveScene().GetName(), "LoginScene");

    // Lua runs and a bundle is loaded; then a reset reloads the boot scene.
    std::shared_ptr<luabind::LuaEnvironment> oldEnv = Tolvik::LuaManager::Instance()->LuaEnv();
    engine::Ref<Tolvik::BundleManager> oldBundles = Tolvik::BundleManager::Instance();
    ASSERT_NE(oldBundles->LoadBundle("extra", true), nullptr);
    EngineResetManager::Instance()->Reset();
    Frames(1);
    ASSERT_TRUE(EngineResetManager::doing);
    boot_ = engine::Scenes().FindObjectOfType<FirstScript>();
    ASSERT_TRUE(boot_.Get());

    log.Clear();
    Press("LoginBtn");
    EXPECT_FALSE(EngineResetManager::doing);
    EXPECT_TRUE(oldEnv->IsDisposed());
    EXPECT_EQ(EngineResetManager::resetSceneIndex, 1);
    EXPECT_EQ(Infos("AppMain: EngineBeforeDispose"), 1) << "Lua cleaned up first";
    EXPECT_EQ(Infos("Engine Reset Success!"), 1);
    Frames(1);
    EXPECT_FALSE(oldBundles.Get()) << "the old bundle manager is gone";
    EXPECT_EQ(engine::Scenes().GetActiveScene().GetName(), "LoginScene");
    std::vector<std::string> loaded;
    for (engine::AssetBundle* b : engine::AssetBundle::GetAllLoadedAssetBundles()) loaded.push_back(b->GetName());
    EXPECT_EQ(std::count(loaded.begin(), loaded.end(), "extra"), 0) << "bundles of the old manager were unloaded";
    EXPECT_EQ(std::count(loaded.begin(), loaded.end(), "modules/login"), 1);
    EXPECT_EQ(Exceptions(), 0);
}

}  // namespace
}  // namespace boottest
