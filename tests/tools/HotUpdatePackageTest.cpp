// The packer's hot-update subcommands: key pairs, and signed packages that the boot scene's check
// accepts and Info-ZIP reads.
#include "tools/packer/HotUpdatePackage.h"

#include "app/BootPackageCheck.h"
#include "tests/common/TempFolder.h"
#include "tools/packer/ContentSpec.h"
#include "tools/packer/HotUpdateCommand.h"
#include "transfer/ZipHelper.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testcommon::ReadFile;
using testcommon::TempFolder;
using testcommon::WriteFile;

// The entry names of an archive, in archive order, as the project's unzip sees them.
std::vector<std::string> EntryNames(const fs::path& archive, const fs::path& into) {
    struct Names : Tolvik::ZipHelper::UnzipCallback {
        std::vector<std::string> names;
        bool OnPreUnzip(const Tolvik::ZipEntry& e) override {
            names.push_back(e.name);
            return true;
        }
        void OnPostUnzip(const Tolvik::ZipEntry&) override {}
        void OnFinished(bool) override {}
    } names;
    EXPECT_TRUE(Tolvik::ZipHelper::UnzipFile(archive.string(), into.string(), "", &names));
    return names.names;
}

// Runs a shell command; its exit status, with what it printed in `output`.
int RunCommand(const std::string& command, std::string& output) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class HotUpdatePackageTest : public ::testing::Test {
protected:
    TempFolder temp;
    fs::path privateFile = temp.Path() / "keys" / "publisher.key";
    fs::path publicFile = temp.Path() / "keys" / "publisher.pub";

    void SetUp() override { fs::create_directories(temp.Path() / "keys"); }
    std::string PrivateKey() const {
        return packer::HotUpdatePackage::ReadKeyFile(privateFile, BootPackageCheck::kPrivateKeyLabel);
    }
    std::string PublicKey() const {
        return packer::HotUpdatePackage::ReadKeyFile(publicFile, BootPackageCheck::kPublicKeyLabel);
    }
};

TEST_F(HotUpdatePackageTest, KeygenWritesAMatchingPairOnceWithThePrivateKeyForItsOwnerOnly) {
    packer::HotUpdatePackage::WriteKeyPair(privateFile, publicFile);
    EXPECT_EQ(BootPackageCheck::PublicKeyOf(PrivateKey()), PublicKey());
    EXPECT_EQ(ReadFile(publicFile),
              BootPackageCheck::KeyFileText(BootPackageCheck::kPublicKeyLabel, PublicKey()));
    EXPECT_EQ(fs::status(privateFile).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // Never over an existing key: the old pair stays as it was.
    std::string before = ReadFile(privateFile);
    EXPECT_THROW(packer::HotUpdatePackage::WriteKeyPair(privateFile, temp.Path() / "other.pub"),
                 packer::PackError);
    EXPECT_THROW(packer::HotUpdatePackage::WriteKeyPair(temp.Path() / "other.key", publicFile),
                 packer::PackError);
    EXPECT_EQ(ReadFile(privateFile), before);
    EXPECT_FALSE(fs::exists(temp.Path() / "other.key"));
    EXPECT_FALSE(fs::exists(temp.Path() / "other.pub"));

    // One kind of key file is never taken for the other.
    EXPECT_THROW(packer::HotUpdatePackage::ReadKeyFile(publicFile, BootPackageCheck::kPrivateKeyLabel),
                 packer::PackError);
    EXPECT_THROW(
        packer::HotUpdatePackage::ReadKeyFile(temp.Path() / "none.key", BootPackageCheck::kPrivateKeyLabel),
        packer::PackError);
}

TEST_F(HotUpdatePackageTest, APackageHoldsTheFolderUnderHotupdateWithFoldersFirstAndIsReadByInfoZip) {
    packer::HotUpdatePackage::WriteKeyPair(privateFile, publicFile);
    fs::path content = temp.Path() / "content";
    WriteFile(content / "assetbundles" / "assetlist.txt", "{\"list\": []}");
    WriteFile(content / "assetbundles" / "ui" / "main", "bundle");
    WriteFile(content / "readme.txt", "new");
    fs::path out = temp.Path() / "www" / "hotupdate.zip";
    packer::HotUpdatePackage::Write(content, out, PrivateKey());

    std::string package = ReadFile(out);
    EXPECT_EQ(BootPackageCheck::Refusal(package, PublicKey()), std::nullopt);
    std::vector<std::string> expected{"hotupdate/",
                                      "hotupdate/readme.txt",
                                      "hotupdate/assetbundles/",
                                      "hotupdate/assetbundles/assetlist.txt",
                                      "hotupdate/assetbundles/ui/",
                                      "hotupdate/assetbundles/ui/main"};
    EXPECT_EQ(EntryNames(out, temp.Path() / "unpacked"), expected);
    EXPECT_EQ(ReadFile(temp.Path() / "unpacked" / "hotupdate" / "assetbundles" / "ui" / "main"), "bundle");
    EXPECT_FALSE(fs::exists(out.string() + ".partial"));

    std::string output;
    EXPECT_EQ(RunCommand("unzip -t '" + out.string() + "'", output), 0) << output;
    EXPECT_NE(output.find("No errors detected"), std::string::npos) << output;
    EXPECT_NE(output.find(BootPackageCheck::kCommentPrefix), std::string::npos) << "unzip shows the comment";
}

TEST_F(HotUpdatePackageTest, WhatCannotBePackedIsRefusedAndNothingIsWritten) {
    packer::HotUpdatePackage::WriteKeyPair(privateFile, publicFile);
    fs::path content = temp.Path() / "content";
    WriteFile(content / "a.txt", "a");
    EXPECT_THROW(
        packer::HotUpdatePackage::Write(temp.Path() / "missing", temp.Path() / "a.zip", PrivateKey()),
        packer::PackError);
    EXPECT_THROW(packer::HotUpdatePackage::Write(content, content / "sub" / "a.zip", PrivateKey()),
                 packer::PackError);
    EXPECT_THROW(packer::HotUpdatePackage::Write(content, temp.Path() / "a.zip", PublicKey().substr(1)),
                 packer::PackError);
    EXPECT_FALSE(fs::exists(temp.Path() / "a.zip"));
    EXPECT_FALSE(fs::exists(content / "sub"));
}

TEST_F(HotUpdatePackageTest, TheSubcommandsAnswerWithTheirExitStatus) {
    fs::path content = temp.Path() / "content";
    WriteFile(content / "a.txt", "a");
    std::string pkg = (temp.Path() / "out.zip").string();
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"keygen", privateFile.string(), publicFile.string()}, 0},
        {{"keygen", privateFile.string(), publicFile.string()}, 1}, // never overwrites
        {{"keygen", privateFile.string()}, 2},
        {{"hotupdate", content.string(), pkg, "--key", privateFile.string()}, 0},
        {{"hotupdate", content.string(), pkg}, 2},
        {{"hotupdate", content.string(), pkg, "--key"}, 2},
        {{"hotupdate", content.string(), pkg, "--key", publicFile.string()}, 1},
        {{"hotupdate", content.string(), pkg, "--level", "3"}, 2},
        {{"hotupdate", "--help"}, 0},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        EXPECT_EQ(packer::RunHotUpdateCommand(c.args), std::optional<int>(c.status));
    }
    EXPECT_EQ(packer::RunHotUpdateCommand({content.string(), pkg}), std::nullopt)
        << "the content packer's form";
    EXPECT_EQ(BootPackageCheck::Refusal(ReadFile(pkg), PublicKey()), std::nullopt);
}

} // namespace
