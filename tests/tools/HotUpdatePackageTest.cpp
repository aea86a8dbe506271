// The packer's hot-update subcommands: key pairs, and signed packages that the boot scene's check
// accepts and Info-ZIP reads.
#include "tools/packer/HotUpdatePackage.h"

#include "app/BootPackageCheck.h"
#include "tests/common/TempFolder.h"
#include "tools/packer/ContentSpec.h"
#include "tools/packer/HotUpdateCommand.h"
#include "transfer/ZipHelper.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testcommon::ReadFile;
using testcommon::TempFolder;
using testcommon::WriteFile;

// The entry names of an archive, in archive order, as the project's unzip sees them.
std::vector<std::string> EntryNames(const fs::path& archive, const fs::path& into) {
    // Records names in the order the unzip reports them. Returning true lets each entry be
    // unpacked too, and the package test then reads one of those files.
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
    // Reads to the end of the output before pclose, so the command can write everything and finish
    // by itself.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    int status = ::pclose(pipe);
    // A command ended by a signal has no exit status; -1 lies outside the 0 to 255 range, so it
    // cannot pass for one. If the shell cannot find the program, the result is the shell's 127,
    // with its message in the output.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives each test its own folder and the paths for a key pair. The key files do not exist until a
// test calls WriteKeyPair or runs keygen.
class HotUpdatePackageTest : public ::testing::Test {
protected:
    TempFolder temp;
    // Built from temp, so temp must stay declared above the two paths.
    fs::path privateFile = temp.Path() / "keys" / "publisher.key";
    fs::path publicFile = temp.Path() / "keys" / "publisher.pub";

    void SetUp() override { fs::create_directories(temp.Path() / "keys"); }
    // Reads the file afresh on each call, so it works only once the pair has been written; before
    // that ReadKeyFile throws PackError.
    std::string PrivateKey() const {
        return packer::HotUpdatePackage::ReadKeyFile(privateFile, BootPackageCheck::kPrivateKeyLabel);
    }
    std::string PublicKey() const {
        return packer::HotUpdatePackage::ReadKeyFile(publicFile, BootPackageCheck::kPublicKeyLabel);
    }
};

TEST_F(HotUpdatePackageTest, KeygenWritesAMatchingPairOnceWithThePrivateKeyForItsOwnerOnly) {
    packer::HotUpdatePackage::WriteKeyPair(privateFile, publicFile);
    // Derives the public key from the private file and compares it with the public file, so the
    // two files are shown to belong together.
    EXPECT_EQ(BootPackageCheck::PublicKeyOf(PrivateKey()), PublicKey());
    EXPECT_EQ(ReadFile(publicFile),
              BootPackageCheck::KeyFileText(BootPackageCheck::kPublicKeyLabel, PublicKey()));
    // The mask leaves just the permission bits, which must be exactly 0600: the owner reads and
    // writes, group and others get nothing.
    EXPECT_EQ(fs::status(privateFile).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // Never over an existing key: the old pair stays as it was.
    std::string before = ReadFile(privateFile);
    // Each of the two calls pairs one taken name with one free name. The free name must not appear
    // afterwards, so both paths have to be checked before either file is written, or half a pair
    // would be left behind.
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
    // A missing key file is an error of the same type, not an empty key.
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
    // The "www" folder does not exist yet; Write has to make it.
    fs::path out = temp.Path() / "www" / "hotupdate.zip";
    packer::HotUpdatePackage::Write(content, out, PrivateKey());

    std::string package = ReadFile(out);
    EXPECT_EQ(BootPackageCheck::Refusal(package, PublicKey()), std::nullopt);
    // A folder's entry comes before what it holds, and the files of a folder come before its
    // subfolders: readme.txt precedes assetbundles/, although plain alphabetical order would put
    // it after.
    std::vector<std::string> expected{"hotupdate/",
                                      "hotupdate/readme.txt",
                                      "hotupdate/assetbundles/",
                                      "hotupdate/assetbundles/assetlist.txt",
                                      "hotupdate/assetbundles/ui/",
                                      "hotupdate/assetbundles/ui/main"};
    EXPECT_EQ(EntryNames(out, temp.Path() / "unpacked"), expected);
    EXPECT_EQ(ReadFile(temp.Path() / "unpacked" / "hotupdate" / "assetbundles" / "ui" / "main"), "bundle");
    // No file with this suffix may remain beside the finished package.
    EXPECT_FALSE(fs::exists(out.string() + ".partial"));

    std::string output;
    // Info-ZIP is a reader independent of the project's own; -t checks the stored data of each
    // entry without writing any files.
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
    // The output would lie inside the folder being packed. The refusal must come before the
    // output's parent is made, which is why "sub" must not exist at the end.
    EXPECT_THROW(packer::HotUpdatePackage::Write(content, content / "sub" / "a.zip", PrivateKey()),
                 packer::PackError);
    // The folder and the output path are both good here, so the refusal can come only from the
    // key, which is a public key less its first character.
    EXPECT_THROW(packer::HotUpdatePackage::Write(content, temp.Path() / "a.zip", PublicKey().substr(1)),
                 packer::PackError);
    EXPECT_FALSE(fs::exists(temp.Path() / "a.zip"));
    EXPECT_FALSE(fs::exists(content / "sub"));
}

TEST_F(HotUpdatePackageTest, TheSubcommandsAnswerWithTheirExitStatus) {
    fs::path content = temp.Path() / "content";
    WriteFile(content / "a.txt", "a");
    std::string pkg = (temp.Path() / "out.zip").string();
    // The rows run in order and build on each other: the first keygen makes the files that the
    // second must refuse to overwrite and that the hotupdate rows use. Status 0 means done, 1
    // means well-formed arguments whose work was refused, and 2 means wrong arguments.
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
        {{"keygen", "--", publicFile.string() + "2"}, 2}, // no key file named "--"
        {{"keygen", "-k", publicFile.string() + "2"}, 2},
        {{"hotupdate", "-x", pkg, "--key", privateFile.string()}, 2},
    };
    // The trace puts the row's arguments into the failure message, since the rows share one check.
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        EXPECT_EQ(packer::RunHotUpdateCommand(c.args), std::optional<int>(c.status));
    }
    // No value, as opposed to a status, means that the first argument is no subcommand, so the
    // caller can go on to treat the arguments as its own.
    EXPECT_EQ(packer::RunHotUpdateCommand({content.string(), pkg}), std::nullopt)
        << "the content packer's form";
    // Later rows that name the same output end with 1 or 2, and the package written by the one
    // good row must still be intact after them.
    EXPECT_EQ(BootPackageCheck::Refusal(ReadFile(pkg), PublicKey()), std::nullopt);
    // The name is relative, so such a file would turn up in the working directory, outside the
    // temporary folder. symlink_status looks at the name itself and so would also notice a
    // dangling link.
    EXPECT_FALSE(fs::exists(fs::symlink_status("--"))) << "an option is never taken for a file name";
    EXPECT_FALSE(fs::exists(publicFile.string() + "2"));
    std::error_code ec;
    // Clears the working directory should the check above have failed; the error code form does
    // not throw if the removal goes wrong.
    fs::remove("--", ec);
}

// What a package's folder may not hold: the private key (itself, through a link or a hard link),
// links out of the folder or to nothing, and what is neither a file nor a folder. Each is refused
// naming the user's path, and nothing is written.
TEST_F(HotUpdatePackageTest, TheKeyLinksOutAndWhatIsNoFileAreRefused) {
    packer::HotUpdatePackage::WriteKeyPair(privateFile, publicFile);
    const fs::path content = temp.Path() / "content";
    const fs::path out = temp.Path() / "out.zip";
    WriteFile(temp.Path() / "outside.txt", "outside");
    // The refusal text is built once from the paths, but the case itself is made by a function,
    // because the content folder is wiped and rebuilt before each row.
    struct Case {
        const char* name;
        std::function<fs::path()> make; // makes the case inside `content`, gives the key file used
        std::string refusal;
    } cases[] = {
        {"the key file inside the folder",
         [&] {
             // The copy is returned as the key file, so this row tests a key that the user keeps
             // inside the folder being packed.
             fs::copy_file(privateFile, content / "publisher.key");
             return content / "publisher.key";
         },
         "the private key file '" + (content / "publisher.key").string() + "' lies inside the folder"},
        {"a link to the key file",
         [&] {
             // The link's target lies in "keys", outside the content folder, so the general rule
             // on links already covers it and the message does not mention the key.
             fs::create_symlink(privateFile, content / "k");
             return privateFile;
         },
         "'" + (content / "k").string() + "' is a link that leads out of the folder"},
        {"a hard link to the key file",
         [&] {
             // A hard link is an ordinary file with no target to follow, so its path gives nothing
             // away. Only comparing it with the key file passed to Write shows that they are the
             // same file.
             fs::create_hard_link(privateFile, content / "sub" / "k");
             return privateFile;
         },
         "'" + (content / "sub" / "k").string() + "' is the private key file"},
        {"a link out of the folder",
         [&] {
             fs::create_symlink(temp.Path() / "outside.txt", content / "sub" / "o.txt");
             return privateFile;
         },
         "'" + (content / "sub" / "o.txt").string() + "' is a link that leads out of the folder"},
        {"a link to a folder above",
         [&] {
             // The link points to the folder that contains it; following it would go round without
             // end.
             fs::create_directory_symlink(content, content / "sub" / "loop");
             return privateFile;
         },
         "'" + (content / "sub" / "loop").string() + "' is a link to a folder that holds it"},
        {"a dangling link",
         [&] {
             // The missing target is placed inside the content folder, so the row meets the rule
             // on dangling links and not the one on links that lead out.
             fs::create_symlink(content / "gone.txt", content / "d.txt");
             return privateFile;
         },
         "'" + (content / "d.txt").string() + "' is a link that leads nowhere"},
        {"a named pipe",
         [&] {
             // Opening a named pipe for reading normally blocks until a writer comes, so it has to
             // be refused by its type before anything tries to read it.
             EXPECT_EQ(::mkfifo((content / "sub" / "pipe").c_str(), 0600), 0);
             return privateFile;
         },
         "'" + (content / "sub" / "pipe").string() + "' is neither a file nor a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all deletes links without following them, so the key file and outside.txt survive
        // from row to row.
        fs::remove_all(content);
        WriteFile(content / "a.txt", "a");
        WriteFile(content / "sub" / "b.txt", "b");
        const fs::path keyFile = c.make();
        try {
            // The key is passed twice: its text for signing, and its path so that the file can be
            // recognised inside the folder.
            packer::HotUpdatePackage::Write(content, out, PrivateKey(), keyFile);
            ADD_FAILURE() << "packed";
        } catch (const packer::PackError& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
        }
        EXPECT_FALSE(fs::exists(out));
    }
    // Through the command, which knows the key file.
    fs::remove_all(content);
    // Here the caller gives just the --key path, and the refusal comes back as status 1 instead of
    // an exception.
    WriteFile(content / "a.txt", "a");
    fs::create_symlink(privateFile, content / "k");
    EXPECT_EQ(packer::RunHotUpdateCommand(
                  {"hotupdate", content.string(), out.string(), "--key", privateFile.string()}),
              std::optional<int>(1));
    EXPECT_FALSE(fs::exists(out));

    // A link that stays inside the folder is packed.
    fs::remove_all(content);
    WriteFile(content / "a.txt", "a");
    // The counterpart to the rows above: links as such are not refused, only those that lead out,
    // nowhere or back to a folder above them.
    fs::create_symlink(content / "a.txt", content / "same.txt");
    packer::HotUpdatePackage::Write(content, out, PrivateKey(), privateFile);
    EXPECT_EQ(BootPackageCheck::Refusal(ReadFile(out), PublicKey()), std::nullopt);
}

TEST_F(HotUpdatePackageTest, AFileThatCannotBeReadFailsThePackageNamingTheUsersPath) {
    // Root is not held back by permission bits, so the file below would be readable and nothing
    // would fail.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    packer::HotUpdatePackage::WriteKeyPair(privateFile, publicFile);
    const fs::path content = temp.Path() / "content";
    WriteFile(content / "a.txt", "a");
    WriteFile(content / "sub" / "secret.txt", "s");
    fs::permissions(content / "sub" / "secret.txt", fs::perms::none);
    try {
        packer::HotUpdatePackage::Write(content, temp.Path() / "out.zip", PrivateKey(), privateFile);
        ADD_FAILURE() << "packed";
    } catch (const packer::PackError& e) {
        const std::string what = e.what();
        // The message has to carry the path as the user knows it, here the one under the content
        // folder, so that the file can be found.
        EXPECT_NE(what.find((content / "sub" / "secret.txt").string()), std::string::npos) << what;
        EXPECT_EQ(what.find("tolvik-packer-"), std::string::npos) << "no staging path: " << what;
    }
    fs::permissions(content / "sub" / "secret.txt", fs::perms::owner_all);
    // One unreadable file fails the whole package; no archive lacking that file may be left
    // behind.
    EXPECT_FALSE(fs::exists(temp.Path() / "out.zip"));
}

} // namespace
