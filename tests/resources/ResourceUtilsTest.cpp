/*
 * Tests how ResourceUtils finds, loads and decrypts resource files. A relative path is first
 * looked up in the hot-update folder and then in the packaged folder, and paths that would leave
 * these roots are refused and logged. The Android tests mount a folder as the app package and
 * reach the packaged files through a helper registered as a Java class. Script decryption is
 * tested against the packer's cipher, including the rule that a failure returns the input
 * unchanged.
 */
#include "resources/ResourceUtils.h"

#include "ContentFixture.h"
#include "engine/AppPackage.h"
#include "engine/Scene.h"
#include "platform/AndroidAssetHelper.h"
#include "resources/AssetBundleManager.h"
#include "resources/QuarnelAndroidPlugin.h"
#include "tools/packer/ScriptCipher.h"

#include <gtest/gtest.h>

namespace {

using Tolvik::ResourceUtils;
using namespace restest;

// Keeps a missing value ("<null>") apart from an empty file (""), which would look the same if
// both became an empty string.
std::string Text(const std::optional<std::vector<uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<null>";
}

class ResourceUtilsTest : public ContentTest {};

TEST_F(ResourceUtilsTest, HotUpdatePathIsTheWritableFolderPlusHotupdate) {
    EXPECT_EQ(ResourceUtils::HotUpdatePath(), writable.Str() + "/hotupdate");
    // Changed after the first call on purpose: the path must be worked out on each call and not
    // remembered.
    engine::Application::setPersistentDataPath("/data/app/files");
    EXPECT_EQ(ResourceUtils::HotUpdatePath(), "/data/app/files/hotupdate");
    bool inApp = false;
    // With no such file in either place the path is empty and inApp is set to true, so inApp alone
    // does not say that a file exists.
    EXPECT_EQ(ResourceUtils::FullPathForAssetBundleApi("assetbundles/assetlist.txt", inApp), "");
    EXPECT_TRUE(inApp);
}

TEST_F(ResourceUtilsTest, TheHotUpdateCopyWinsOverThePackagedOne) {
    struct Case {
        bool hot, packed;
        std::string loaded, fullPath;
        bool exists, inApp;
    };
    const std::string hotFile = (HotUpdateRoot() / "data/a.txt").string();
    const std::string packedFile = (packaged.Path() / "data/a.txt").string();
    // The hot-update copy is used whenever it exists. inApp is false only for such a hit; a file
    // found in neither place still reports true.
    const Case cases[] = {
        {true, true, "hot", hotFile, true, false},
        {true, false, "hot", hotFile, true, false},
        {false, true, "packed", packedFile, true, true},
        {false, false, "", "", false, true},
    };
    Hub().showDebugMessage = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("hot=") + (c.hot ? "yes" : "no") + " packed=" + (c.packed ? "yes" : "no"));
        // Both folders are cleared first, since a file left by the case before would decide the
        // next one.
        fs::remove_all(HotUpdateRoot());
        fs::remove_all(packaged.Path() / "data");
        if (c.hot) WriteFile(hotFile, "hot");
        if (c.packed) WriteFile(packedFile, "packed");
        // Starts as the opposite of the expected value, so a call that forgets to set it fails the
        // check.
        bool inApp = !c.inApp;
        EXPECT_EQ(ResourceUtils::FileExists("data/a.txt", inApp), c.exists);
        EXPECT_EQ(inApp, c.inApp);
        inApp = !c.inApp;
        EXPECT_EQ(ResourceUtils::FullPathForAssetBundleApi("data/a.txt", inApp), c.fullPath);
        EXPECT_EQ(inApp, c.inApp);
        EXPECT_EQ(ResourceUtils::IsPackagedDataExists("data/a.txt"), c.packed);
        if (c.exists)
            EXPECT_EQ(Text(ResourceUtils::LoadBytes("data/a.txt")), c.loaded);
        else
            EXPECT_THROW(ResourceUtils::LoadBytes("data/a.txt"), std::runtime_error);
    }
}

TEST_F(ResourceUtilsTest, MissingFileRaisesTheNotInPackageText) {
    try {
        ResourceUtils::LoadBytes("assetbundles/none.txt");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The whole text is compared, including the path exactly as the caller gave it.
        EXPECT_STREQ(e.what(), "File does not exist in the packaged data folder: assetbundles/none.txt");
    }
    EXPECT_THROW(ResourceUtils::LoadFromPackagedData("assetbundles/none.txt"), std::runtime_error);
}

TEST_F(ResourceUtilsTest, DebugMessagesOnlyWhileTheSwitchIsOn) {
    WriteFile(HotUpdateRoot() / "x.txt", "hot");
    WriteFile(packaged.Path() / "y.txt", "packed");
    Hub(); // the hub exists before the capture counts
    log.Clear();
    ResourceUtils::LoadBytes("y.txt");
    ResourceUtils::FileExists("x.txt");
    EXPECT_EQ(Infos("读取"), 0);

    Hub().showDebugMessage = true;
    ResourceUtils::LoadBytes("y.txt");
    // Exactly one: the same call made while the switch was off must not have left a message. The
    // text shows the relative path, while a hot-update hit below shows the full one.
    EXPECT_EQ(Infos("读取包内目录文件:y.txt"), 1);
    // A hot-update hit goes through the bundle manager's printMsg: the first one (above) created the
    // manager, whose creation failed without content (logged), but the message still arrives.
    ResourceUtils::LoadBytes("x.txt");
    EXPECT_EQ(Infos("读取热更目录文件:" + (HotUpdateRoot() / "x.txt").string()), 1);
    EXPECT_GE(Exceptions("CANNOT locate the AssetBundleManifest file!"), 1);
}

TEST_F(ResourceUtilsTest, PathsThatLeaveTheContentRootsAreRefused) {
    WriteFile(packaged.Path() / "inside.txt", "in");
    // The file really exists one level above the hot-update folder, so "../secret.txt" would reach
    // it. The failures below therefore come from the refusal and not from a missing file.
    WriteFile(writable.Path() / "secret.txt", "secret");
    const std::string outside = (writable.Path() / "secret.txt").string();
    struct Case {
        std::string path, shown; // shown: as the error line writes it
    };
    // The length 15 is 10 characters of "inside.txt", the NUL and 4 of "junk"; without it the
    // string would end at the NUL. Cut off there, the name would match a packaged file that
    // exists. In the log the NUL is written as a backslash and a 0.
    std::vector<Case> cases = {{"../secret.txt", ""},
                               {"a/../../secret.txt", ""},
                               {"..\\secret.txt", ""},
                               {outside, ""},
                               {"\\etc\\passwd", ""},
                               {"..", ""},
                               {std::string("inside.txt\0junk", 15), "inside.txt\\0junk"},
                               {std::string("\0", 1), "\\0"}};
#ifdef _WIN32
    cases.push_back({"C:/Windows/win.ini", ""});
#endif
    for (Case& c : cases) {
        const std::string& path = c.path;
        if (c.shown.empty()) c.shown = path;
        SCOPED_TRACE(c.shown);
        log.Clear();
        bool inApp = false;
        EXPECT_FALSE(ResourceUtils::FileExists(path, inApp));
        EXPECT_TRUE(inApp);
        EXPECT_EQ(ResourceUtils::FullPathForAssetBundleApi(path, inApp), "");
        EXPECT_FALSE(ResourceUtils::IsPackagedDataExists(path));
        EXPECT_THROW(ResourceUtils::LoadBytes(path), std::runtime_error);
        EXPECT_THROW(ResourceUtils::LoadFromPackagedData(path), std::runtime_error);
        // Five calls were made since the log was cleared, and each must log one refusal. A
        // function that checked the path twice would raise the count.
        EXPECT_EQ(Errors("Refused the resource path '" + c.shown + "'"), 5);
    }
    // Dots inside names are fine.
    EXPECT_TRUE(ResourceUtils::FileExists("inside.txt"));
    // Only a whole segment of two dots leads upwards. Searching the text for ".." would wrongly
    // refuse this path.
    WriteFile(packaged.Path() / "a..b/..c", "dots");
    EXPECT_TRUE(ResourceUtils::FileExists("a..b/..c"));
}

#ifndef _WIN32
TEST_F(ResourceUtilsTest, AColonIsAnOrdinaryCharacterOfARelativePath) {
    WriteFile(packaged.Path() / "a:b.txt", "colon");
    // Looks like a Windows drive, but here it is a plain folder name below the packaged root.
    WriteFile(packaged.Path() / "C:/x.txt", "folder C:");
    log.Clear();
    EXPECT_TRUE(ResourceUtils::FileExists("a:b.txt"));
    EXPECT_EQ(Text(ResourceUtils::LoadBytes("a:b.txt")), "colon");
    EXPECT_EQ(ResourceUtils::FullPathForAssetBundleApi("C:/x.txt"), (packaged.Path() / "C:/x.txt").string());
    EXPECT_EQ(Errors(), 0);
}
#endif

TEST_F(ResourceUtilsTest, ConvertToABName) {
    EXPECT_EQ(ResourceUtils::ConvertToABName("Assets\\UI\\Main.png"), "assets/ui/main.png");
    // Lowering must cover letters outside ASCII: C3 84 becomes C3 A4 and C3 96 becomes C3 B6.
    EXPECT_EQ(ResourceUtils::ConvertToABName("Assets\\\xC3\x84rger\\\xC3\x96L.png"),
              "assets/\xC3\xA4rger/\xC3\xB6l.png");
}

TEST_F(ResourceUtilsTest, ConstantsHaveTheirValues) {
    EXPECT_EQ(ResourceUtils::LuaPath, "Assets/Lua/");
    EXPECT_EQ(ResourceUtils::luaBundlePath, "Assets/LuaBundle/");
    EXPECT_EQ(ResourceUtils::dataConfigPath, "Assets/DataConfig/");
    EXPECT_EQ(ResourceUtils::dataEncryptPath, "Assets/DataEncrypt/");
    EXPECT_EQ(ResourceUtils::HotUpdateFolder, "hotupdate");
    // The last two are compared with STREQ because they are C strings, for which EXPECT_EQ would
    // compare addresses.
    EXPECT_STREQ(ResourceUtils::AssetBundleFolder, "assetbundles");
    EXPECT_STREQ(ResourceUtils::AssetBundleFileList, "assetlist.txt");
}

// ---- script decryption ----

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(DecryptLuaFileTest, DecryptsWhatThePackerEncrypts) {
    const std::string key = Tolvik::ScriptKey::kDefault;
    ASSERT_EQ(key.size(), 25u);
    // The lengths cover no data, less than one block, and 64 bytes, which fill 8 blocks exactly
    // and leave no room for padding in the last one. The final text has a two-byte character and a
    // line break.
    for (const std::string& source : {std::string(""), std::string("x"), std::string("print('hi')"),
                                      std::string(64, 'a'), std::string("-- ü\nreturn 1")}) {
        std::vector<uint8_t> cipher = packer::ScriptCipher::Encrypt(Bytes(source), key);
        EXPECT_EQ(cipher.size() % 8, 0u);
        EXPECT_EQ(ResourceUtils::DecryptLuaFile(cipher, key), Bytes(source));
    }
    // Only the first 8 characters make the key.
    std::vector<uint8_t> cipher = packer::ScriptCipher::Encrypt(Bytes("return 42"), "12345678");
    EXPECT_EQ(ResourceUtils::DecryptLuaFile(cipher, "12345678 and more"), Bytes("return 42"));
}

TEST(DecryptLuaFileTest, EveryFailureGivesTheInputBack) {
    const std::string key = Tolvik::ScriptKey::kDefault;
    std::vector<uint8_t> good = packer::ScriptCipher::Encrypt(Bytes("return 1"), key);
    std::vector<uint8_t> badPadding = good;
    badPadding.back() ^= 0x5A; // the last block decrypts to garbage
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        std::string key;
    };
    // The second key has 8 characters but 9 bytes in UTF-8. Eight bytes of 01 form one of the
    // known weak DES keys. 20 bytes are no multiple of the block size 8, whereas the plain script
    // is exactly 16 bytes long and passes that test, so it can be told from a cipher only by its
    // padding.
    const Case cases[] = {
        {"key of 7 characters", good, "1234567"},
        {"8 characters longer than 8 bytes", good, "1234567\xC3\xBC"},
        {"non-ASCII in the first 8", good,
         "\xC3\xBC"
         "12345678"},
        {"weak DES key", good, std::string(8, '\x01') + "tail"},
        {"20 bytes of data", std::vector<uint8_t>(20, 7), key},
        {"no data", {}, key},
        {"plain script", Bytes("print('plain')--"), key},
        {"wrong padding", badPadding, key},
    };
    engine::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ResourceUtils::DecryptLuaFile(c.data, c.key), c.data);
    }
    // The unharmed data still decrypt, so the cases above failed because of their own fault.
    EXPECT_EQ(ResourceUtils::DecryptLuaFile(good, key), Bytes("return 1"));
    EXPECT_TRUE(log.Entries().empty()) << "nothing is logged, the key least of all";
}

TEST(ScriptKeyTest, IsASettingWithItsDefault) {
    EXPECT_EQ(Tolvik::ScriptKey::Get(), Tolvik::ScriptKey::kDefault);
    Tolvik::ScriptKey::Set("another key of 25 chars..");
    EXPECT_EQ(Tolvik::ScriptKey::Get(), "another key of 25 chars..");
    // The setting is shared by the whole process, so it must be put back before other tests read
    // the default key.
    Tolvik::ScriptKey::Reset();
    EXPECT_EQ(Tolvik::ScriptKey::Get(), Tolvik::ScriptKey::kDefault);
    // Printable ASCII without the space. One byte per character means the first 8 characters are
    // also 8 bytes, as the cipher needs.
    for (char c : std::string(Tolvik::ScriptKey::kDefault))
        EXPECT_TRUE(c > 0x20 && c < 0x7F);
}

// ---- Android: the packaged data folder inside the app package ----

class AndroidResourceTest : public ContentTest {
protected:
    TempFolder package;
    // The order matters: the file is written and the package mounted before DataUrl() is taken as
    // the packaged data path. Files below "assets" in the package are then found under that
    // address.
    void SetUp() override {
        WriteFile(package.Path() / "assets/data/a.txt", "from the package");
        ASSERT_TRUE(engine::AppPackage::Mount(package.Str()));
        engine::Application::setPackagedDataPath(engine::AppPackage::DataUrl());
        engine::Application::setPlatform(engine::RuntimePlatform::Android);
        platform::AndroidAssetHelper::Register();
    }
    void TearDown() override {
        platform::AndroidAssetHelper::Unregister();
        engine::AppPackage::Unmount();
    }
};

TEST_F(AndroidResourceTest, PackagedFilesComeThroughTheHelper) {
    bool inApp = false;
    EXPECT_TRUE(ResourceUtils::IsPackagedDataExists("data/a.txt"));
    EXPECT_TRUE(ResourceUtils::FileExists("data/a.txt", inApp));
    EXPECT_TRUE(inApp);
    EXPECT_EQ(Text(ResourceUtils::LoadBytes("data/a.txt")), "from the package");
    // On this platform the result is an address inside the package and not a path that file
    // functions could open.
    EXPECT_EQ(ResourceUtils::FullPathForAssetBundleApi("data/a.txt"),
              engine::AppPackage::DataUrl() + "/data/a.txt");
    EXPECT_FALSE(ResourceUtils::IsPackagedDataExists("data/none.txt"));
    EXPECT_EQ(Tolvik::QuarnelAndroidPlugin::GetAssetString("data/a.txt"), "from the package");
    EXPECT_EQ(Tolvik::QuarnelAndroidPlugin::GetAssetString("data/none.txt"), std::nullopt);
    // The hot-update folder is still looked at first.
    WriteFile(HotUpdateRoot() / "data/a.txt", "hot");
    EXPECT_EQ(Text(ResourceUtils::LoadBytes("data/a.txt")), "hot");
}

// A helper that reports a file it cannot read.
class ForgetfulHelper : public engine::JavaClass {
public:
    // Says yes to "isAssetExists" and gives null for any other method, so a file seems to be there
    // but its bytes never arrive.
    engine::JavaValue CallStatic(const std::string& method, const std::vector<engine::JavaValue>&) override {
        if (method == "isAssetExists") return true;
        return std::monostate{};
    }
};

TEST_F(AndroidResourceTest, AFileTheHelperCannotReadGivesNull) {
    // Registered under the same class name, so it takes the place of the helper that SetUp
    // registered.
    engine::AndroidJavaClass::RegisterClass(platform::AndroidAssetHelper::kJavaClassName,
                                            std::make_shared<ForgetfulHelper>());
    Hub().showDebugMessage = true;
    // A file that is reported but cannot be read gives no value, while a file that is missing
    // raises an exception. Callers have to handle both.
    EXPECT_FALSE(ResourceUtils::LoadBytes("data/unreadable.txt").has_value());
    EXPECT_EQ(Infos("没有读取到文件:data/unreadable.txt"), 1);
}

// Uses the plain ContentTest fixture, which does not do the Android setup of AndroidResourceTest.
TEST_F(ContentTest, ThePlugInRefusesOffAndroid) {
    const char* text =
        "[QuarnelAndroidPlugin] An error occurred in the Android plugin: is Quarnel.Android.jar present in "
        "Assets/Plugins/Android/libs? The Quarnel DLL mode is not supported either.";
    // Takes any callable, so one check serves the four functions, which all have to raise the same
    // text.
    auto expectRefused = [&](auto call) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const Tolvik::QuarnelAndroidPlugin::PluginException& e) {
            EXPECT_STREQ(e.what(), text);
        }
    };
    expectRefused([] { Tolvik::QuarnelAndroidPlugin::IsAssetExists("a"); });
    expectRefused([] { Tolvik::QuarnelAndroidPlugin::GetAssetBytes("a"); });
    expectRefused([] { Tolvik::QuarnelAndroidPlugin::GetAssetString("a"); });
    expectRefused([] { Tolvik::QuarnelAndroidPlugin::ErrorNotSupport(); });
}

} // namespace
