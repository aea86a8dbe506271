/*
 * Runs the File and Directory helpers against the real file system, in a folder made for each test
 * under the system's temporary path. The first test walks one file and its folders through create,
 * write, read and delete, and each step relies on the state left by the one before. The second
 * covers the read that reports an absent file as an empty optional, where ReadAllBytes throws
 * IOException.
 */
#include "engine/File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "engine/Directory.h"

namespace {

namespace fs = std::filesystem;

TEST(FileTest, ReadsWritesAndDeletesFilesAndFolders) {
    // The process id keeps test processes running at the same time out of each other's folder.
    // Clearing it first removes what an aborted run with the same id may have left.
    fs::path dir = fs::temp_directory_path() / ("tolvik-file-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const std::string nested = (dir / "a/b/c").string();
    EXPECT_FALSE(engine::Directory::Exists(nested));
    engine::Directory::CreateDirectory(nested);
    EXPECT_TRUE(engine::Directory::Exists(nested));
    engine::Directory::CreateDirectory(nested); // already there: fine

    const std::string file = nested + "/f.bin";
    EXPECT_FALSE(engine::File::Exists(file));
    EXPECT_THROW(engine::File::ReadAllBytes(file), engine::IOException);
    EXPECT_FALSE(engine::File::Exists(nested)) << "a folder is not a file";
    EXPECT_THROW(engine::File::ReadAllBytes(nested), engine::IOException);
    // The length is given because a string built from the bare literal would end at the zero byte
    // and hold just "a".
    engine::File::WriteAllText(file, std::string("a\0b", 3));
    EXPECT_EQ(engine::File::ReadAllBytes(file), (std::vector<uint8_t>{'a', 0, 'b'}));
    engine::File::WriteAllText(file, "");
    // Writing replaces the old content, so the three bytes from before are gone.
    EXPECT_EQ(engine::File::ReadAllText(file), "");
    EXPECT_THROW(engine::File::WriteAllText(nested + "/missing/x", "x"), engine::IOException);
    engine::File::Delete(file);
    // Deleting a file that is already gone does not throw; the same holds for the folder below.
    engine::File::Delete(file);
    EXPECT_FALSE(engine::File::Exists(file));

    // The true asks for a recursive delete, needed here because "a" still contains "b/c".
    engine::Directory::Delete((dir / "a").string(), true);
    EXPECT_FALSE(engine::Directory::Exists((dir / "a").string()));
    engine::Directory::Delete((dir / "a").string(), true);
    fs::remove_all(dir);
}

// The read that takes a missing file from the open's failure: a path that names no regular file
// (none there, a folder, a name below a file, a pipe, which must not wait for a writer) is
// absent; a file is read whole.
TEST(FileTest, ReadIfPresentTellsAbsentFromRead) {
    fs::path dir = fs::temp_directory_path() / ("tolvik-file-present-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    const std::string file = (dir / "f.bin").string();
    // The file has 70003 bytes, more than 64 KiB, so a read that stopped after one block of that
    // size would miss the tail. The size and the final 'd' are checked for this.
    engine::File::WriteAllText(file, std::string(70000, 'z') + "end");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    for (const std::string& absent : {(dir / "none").string(), (dir / "folder").string(), file + "/below",
                                      (dir / "pipe").string(), std::string()}) {
        SCOPED_TRACE(absent);
        EXPECT_FALSE(engine::File::ReadIfPresent(absent).has_value());
    }
    std::optional<std::vector<uint8_t>> bytes = engine::File::ReadIfPresent(file);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), 70003u);
    EXPECT_EQ(bytes->back(), 'd');
    engine::File::WriteAllText(file, "");
    // An empty file is present: the result holds an empty vector, unlike the missing value for an
    // absent path.
    EXPECT_EQ(engine::File::ReadIfPresent(file), std::vector<uint8_t>{});
    try {
        engine::File::ReadAllBytes((dir / "none").string());
        FAIL() << "expected an IOException";
    } catch (const engine::IOException& e) {
        EXPECT_EQ(std::string(e.what()), "Could not find file '" + (dir / "none").string() + "'.");
    }
    fs::remove_all(dir);
}

} // namespace
