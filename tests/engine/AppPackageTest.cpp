/*
 * Mounts an application package, given either as a folder or as a zip, and reads the files under
 * its assets/ directory by relative path, by data URL and through the bundle loader. The mounted
 * package is state shared by the whole process, so the fixture unmounts it after each test. A
 * separate test covers the registry of Java classes, where a small C++ class answers the calls
 * that would go to Java.
 */
#include "engine/AppPackage.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>

#include "engine/AndroidJava.h"
#include "engine/AssetBundle.h"
#include "engine/BundleWriter.h"
#include "engine/Engine.h"
#include "engine/File.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

class AppPackageTest : public ::testing::Test {
protected:
    // The process id keeps test runs in parallel processes apart. Tests within one process share
    // the path, so SetUp clears it first.
    fs::path dir = fs::temp_directory_path() / ("tolvik-apk-" + std::to_string(::getpid()));

    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir / "folder/assets/sub");
        engine::File::WriteAllText((dir / "folder/assets/sub/a.txt").string(), "folder a");
        // This file lies beside the package folder, so "../../outside.txt" taken from
        // folder/assets would reach a file that really exists.
        engine::File::WriteAllText((dir / "outside.txt").string(), "outside");
    }
    void TearDown() override {
        engine::AppPackage::Unmount();
        fs::remove_all(dir);
    }

    std::string MakeZip(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
        std::string path = (dir / "game.apk").string();
        int err = 0;
        zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        EXPECT_NE(z, nullptr);
        // The reference matters: a copied pair would be gone before zip_close reads its buffer.
        for (auto& [name, data] : entries) {
            // The final 0 tells libzip not to free the buffer, which stays the property of the
            // vector in entries.
            zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
            EXPECT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE), 0);
        }
        EXPECT_EQ(zip_close(z), 0); // copies the buffers, which outlive this call
        return path;
    }
};

TEST_F(AppPackageTest, ReadsTheAssetsOfAFolderOrAZip) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries = {
        {"assets/sub/a.txt", Bytes("zip a")}, {"assets/empty.txt", {}}, {"classes.dex", Bytes("dex")}};
    std::string zip = MakeZip(entries);
    struct Case {
        std::string package, a;
    };
    // The zip is mounted while the folder still is, and the different texts show that the second
    // mount replaces the first.
    for (const Case& c : {Case{(dir / "folder").string(), "folder a"}, Case{zip, "zip a"}}) {
        SCOPED_TRACE(c.package);
        ASSERT_TRUE(engine::AppPackage::Mount(c.package));
        EXPECT_TRUE(engine::AppPackage::Exists("sub/a.txt"));
        auto a = engine::AppPackage::Read("sub/a.txt");
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(std::string(a->begin(), a->end()), c.a);
        // A directory does not count as an existing file.
        EXPECT_FALSE(engine::AppPackage::Exists("sub"));
        EXPECT_FALSE(engine::AppPackage::Exists("classes.dex")) << "only the packaged data under assets/";
        // "sub/../sub/a.txt" would end at a file that exists and is refused all the same, so
        // staying inside the package is not enough. A leading slash and an empty path are refused
        // too.
        for (const char* escape :
             {"../outside.txt", "../../outside.txt", "sub/../sub/a.txt", "/sub/a.txt", ""})
            EXPECT_FALSE(engine::AppPackage::Read(escape).has_value()) << escape;
        EXPECT_EQ(engine::AppPackage::DataUrl(), "jar:file://" + c.package + "!/assets");
        // The remainder comes back without its leading slash, and x/y need not exist in the
        // package. A path that does not start with the data URL gives no value.
        EXPECT_EQ(engine::AppPackage::RelativeToDataUrl(engine::AppPackage::DataUrl() + "/x/y"), "x/y");
        EXPECT_FALSE(engine::AppPackage::RelativeToDataUrl("/x/y").has_value());
    }
    // The zip is still mounted after the loop. A file of zero length gives an empty buffer, which
    // differs from the missing value of an absent file.
    EXPECT_TRUE(engine::AppPackage::Read("empty.txt").has_value());
}

TEST_F(AppPackageTest, MountRefusesWhatIsNoPackage) {
    EXPECT_FALSE(engine::AppPackage::Mount((dir / "none").string()));
    EXPECT_FALSE(engine::AppPackage::Mount((dir / "outside.txt").string())) << "not a zip file";
    // A failed mount leaves nothing mounted, so the URL is empty and lookups answer false.
    EXPECT_FALSE(engine::AppPackage::IsMounted());
    EXPECT_EQ(engine::AppPackage::DataUrl(), "");
    EXPECT_FALSE(engine::AppPackage::Exists("sub/a.txt"));
}

TEST_F(AppPackageTest, BundlesOpenFromInsideThePackage) {
    engine::BundleWriter w("packed");
    w.AddAsset("a", {{engine::AssetKind::Text, "a", Bytes("inside")}});
    // Write(12) puts 12 bytes in front of the bundle data, and the load below has to pass the same
    // 12 as its offset.
    std::string zip = MakeZip({{"assets/assetbundles/packed", w.Write(12)}});
    ASSERT_TRUE(engine::AppPackage::Mount(zip));
    engine::Engine eng;
    engine::AssetBundle* b =
        engine::AssetBundle::LoadFromFile(engine::AppPackage::DataUrl() + "/assetbundles/packed", 0, 12);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetName(), "packed");
    EXPECT_EQ(engine::AssetBundle::LoadFromFile(engine::AppPackage::DataUrl() + "/assetbundles/none"),
              nullptr);
}

// Answers "echo" with its first argument, or with an empty value when there is none. Any other
// method throws, as a call to a missing Java method would.
class Echo : public engine::JavaClass {
public:
    engine::JavaValue CallStatic(const std::string& method,
                                 const std::vector<engine::JavaValue>& args) override {
        if (method != "echo") throw engine::AndroidJavaException("java.lang.NoSuchMethodError: " + method);
        return args.empty() ? engine::JavaValue{} : args[0];
    }
};

TEST(AndroidJavaTest, ClassesAnswerOnlyOnAndroid) {
    engine::Engine eng;
    engine::AndroidJavaClass::RegisterClass("com.example.Echo", std::make_shared<Echo>());
    // The class is registered already, so the handle is invalid because of the platform alone.
    EXPECT_FALSE(engine::AndroidJavaClass("com.example.Echo").IsValid()) << "no Java VM off Android";
    engine::Application::setPlatform(engine::RuntimePlatform::Android);
    engine::AndroidJavaClass echo("com.example.Echo");
    ASSERT_TRUE(echo.IsValid());
    EXPECT_EQ(std::get<std::string>(echo.CallStatic("echo", {std::string("hi")})), "hi");
    EXPECT_THROW(echo.CallStatic("other", {}), engine::AndroidJavaException);
    engine::AndroidJavaClass missing("com.example.Missing");
    EXPECT_FALSE(missing.IsValid());
    EXPECT_THROW(missing.CallStatic("echo", {}), engine::AndroidJavaException);
    // The handle was valid when it was made, but it does not keep the class callable after this.
    engine::AndroidJavaClass::UnregisterClass("com.example.Echo");
    EXPECT_THROW(echo.CallStatic("echo", {}), engine::AndroidJavaException);
}

} // namespace
