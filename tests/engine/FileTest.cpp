#include "engine/File.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/Directory.h"

namespace {

namespace fs = std::filesystem;

TEST(FileTest, ReadsWritesAndDeletesFilesAndFolders) {
    fs::path dir = fs::temp_directory_path() / ("tolvik-file-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const std::string nested = (dir / "a/b/c").string();
    EXPECT_FALSE(engine::Directory::Exists(nested));
    engine::Directory::CreateDirectory(nested);
    EXPECT_TRUE(engine::Directory::Exists(nested));
    engine::Directory::CreateDirectory(nested);  // already there: fine

    const std::string file = nested + "/f.bin";
    EXPECT_FALSE(engine::File::Exists(file));
    EXPECT_THROW(engine::File::ReadAllBytes(file), engine::IOException);
    EXPECT_FALSE(engine::File::Exists(nested)) << "a folder is not a file";
    EXPECT_THROW(engine::File::ReadAllBytes(nested), engine::IOException);
    engine::File::WriteAllText(file, std::string("a\0b", 3));
    EXPECT_EQ(engine::File::ReadAllBytes(file), (std::vector<uint8_t>{'a', 0, 'b'}));
    engine::File::WriteAllText(file, "");
    EXPECT_EQ(engine::File::ReadAllText(file), "");
    EXPECT_THROW(engine::File::WriteAllText(nested + "/missing/x", "x"), engine::IOException);
    engine::File::Delete(file);
    engine::File::Delete(file);
    EXPECT_FALSE(engine::File::Exists(file));

    engine::Directory::Delete((dir / "a").string(), true);
    EXPECT_FALSE(engine::Directory::Exists((dir / "a").string()));
    engine::Directory::Delete((dir / "a").string(), true);
    fs::remove_all(dir);
}

}  // namespace
