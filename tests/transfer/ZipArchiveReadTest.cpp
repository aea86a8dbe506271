// The unzip reads the one archive that a check of its own bytes sees: consistency checks on open,
// and the central directory handed to the caller before anything is written. And the zip tells
// its caller which files it could not add.
#include "transfer/ZipHelper.h"

#include "engine/Debug.h"
#include "tests/common/CraftedZip.h"
#include "tests/transfer/TransferFixture.h"

#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace transfertest;
using Tolvik::ZipHelper;

// The central directory's one file comment holds a second central directory listing a hidden
// "a.lua" that holds print("evil"); Info-ZIP reads print("good").
std::string TwoDirectories() { return crafted::TwoDirectories("a.lua", true).archive; }

// Records the directory it is shown and answers with `refusal`.
struct DirectoryCheck : ZipHelper::UnzipCallback {
    std::vector<Tolvik::ZipDirectoryEntry> entries;
    std::string comment;
    // Left empty, it lets the unzip go on. A text stops it and becomes the logged reason.
    std::optional<std::string> refusal;
    int opened = 0, pre = 0;
    // Optional, so a callback that never came can be told from one that reported false.
    std::optional<bool> finished;
    std::optional<std::string> OnOpenArchive(const std::vector<Tolvik::ZipDirectoryEntry>& e,
                                             const std::string& c) override {
        ++opened;
        entries = e;
        comment = c;
        return refusal;
    }
    bool OnPreUnzip(const Tolvik::ZipEntry&) override {
        ++pre;
        return true;
    }
    void OnPostUnzip(const Tolvik::ZipEntry&) override {}
    void OnFinished(bool r) override { finished = r; }
};

TEST(ZipArchiveReadTest, ASecondDirectoryInAFileCommentIsNotTheOneRead) {
    TempFolder folder, target;
    WriteFile(folder.Path() / "two.zip", TwoDirectories());
    DirectoryCheck check;
    ASSERT_TRUE(ZipHelper::UnzipFile(folder.Str() + "/two.zip", target.Str(), "", &check));
    EXPECT_EQ(ReadFile(target.Path() / "a.lua"), "print(\"good\")");
    ASSERT_EQ(check.entries.size(), 1u);
    // Both directories name the file a.lua, so the name proves nothing. The checksum shows that
    // the caller was given the same directory the bytes were unpacked from.
    EXPECT_EQ(check.entries[0].crc, crafted::Crc("print(\"good\")"));
}

TEST(ZipArchiveReadTest, TheCallerSeesTheDirectoryFirstAndARefusalWritesNothing) {
    TempFolder folder, target;
    const crafted::Entry a{"a.txt", "alpha", "", ""}, b{"b/", "", "", ""};
    std::string archive = crafted::Archive({a, b});
    const std::string comment = "the comment";
    // A zip without a comment ends with a two-byte comment length, low byte first. "the comment"
    // has 11 characters, so writing 11 into the second-last byte is enough and the high byte stays
    // 0. Without this the appended text would not belong to the archive.
    archive[archive.size() - 2] = static_cast<char>(comment.size());
    WriteFile(folder.Path() / "a.zip", archive + comment);

    DirectoryCheck accept;
    ASSERT_TRUE(ZipHelper::UnzipFile(folder.Str() + "/a.zip", target.Str(), "", &accept));
    ASSERT_EQ(accept.entries.size(), 2u);
    EXPECT_EQ(accept.entries[0].name, "a.txt");
    EXPECT_EQ(accept.entries[0].size, 5u);
    // Method 0 stores the bytes uncompressed, so both sizes are the 5 bytes of "alpha".
    EXPECT_EQ(accept.entries[0].compressedSize, 5u);
    EXPECT_EQ(accept.entries[0].crc, crafted::Crc("alpha"));
    EXPECT_EQ(accept.entries[0].method, 0);
    // Folder entries are listed too, in archive order.
    EXPECT_EQ(accept.entries[1].name, "b/");
    EXPECT_EQ(accept.comment, comment);

    // A fresh target is needed, because the accepted run has already filled the other one.
    TempFolder empty;
    engine::LogCapture log;
    DirectoryCheck refuse;
    refuse.refusal = "not the archive that was checked";
    EXPECT_FALSE(ZipHelper::UnzipFile(folder.Str() + "/a.zip", empty.Str(), "", &refuse));
    EXPECT_EQ(refuse.opened, 1);
    // The refusal comes before the first entry is offered, and OnFinished still reports the
    // failure, so a caller waiting for the end gets one.
    EXPECT_EQ(refuse.pre, 0);
    EXPECT_EQ(refuse.finished, std::optional<bool>(false));
    EXPECT_TRUE(fs::is_empty(empty.Path()));
    EXPECT_EQ(log.Count(engine::LogType::Error, "[UnzipFile]: not the archive that was checked"), 1);
}

// Fails each file whose name it lists, as a file that cannot be read fails.
struct FailSome : ZipHelper::ZipCallback {
    std::vector<std::string> failing;
    bool OnPreZip(const Tolvik::ZipEntry& e) override {
        // Names are compared as they stand in the archive, such as Data/a.txt. The text thrown
        // here comes back as the reason of the problem.
        for (const std::string& f : failing)
            if (e.name == f) throw std::runtime_error("Could not open file '" + f + "'");
        return true;
    }
    void OnPostZip(const Tolvik::ZipEntry&) override {}
    void OnFinished(bool) override {}
};

TEST(ZipArchiveReadTest, TheZipNamesEachFileItCouldNotAdd) {
    TempFolder src, out;
    WriteFile(src.Path() / "Data" / "a.txt", "alpha");
    WriteFile(src.Path() / "Data" / "s" / "b.txt", "beta");
    WriteFile(src.Path() / "Data" / "s" / "c.txt", "gamma");
    engine::LogCapture log;
    std::vector<std::string> items{src.Str() + "/Data"};
    std::vector<Tolvik::ZipProblem> problems;
    FailSome cb;
    cb.failing = {"Data/a.txt", "Data/s/c.txt"};
    // Two of the three files fail, yet the call succeeds because b.txt can still be added. A
    // caller who needs a complete archive has to look at problems as well.
    EXPECT_TRUE(ZipHelper::Zip(&items, out.Str() + "/a.zip", "", &cb, 6, &problems));
    ASSERT_EQ(problems.size(), 2u);
    // The problem gives the path on disk, while its reason quotes the name used inside the
    // archive.
    EXPECT_EQ(problems[0].path, src.Str() + "/Data/a.txt");
    EXPECT_EQ(problems[1].path, src.Str() + "/Data/s/c.txt");
    EXPECT_EQ(problems[0].reason, "Could not open file 'Data/a.txt'");
    EXPECT_EQ(log.Count(engine::LogType::Error, "[ZipUtility.ZipFile]: "), 2) << "still logged, and left out";

    std::vector<std::string> missing{src.Str() + "/none"};
    // Emptied so that the count below covers the second call alone.
    problems.clear();
    // A source that does not exist makes the whole call fail, and it is still named in the list.
    // No callback is needed for that.
    EXPECT_FALSE(ZipHelper::Zip(&missing, out.Str() + "/b.zip", "", nullptr, 6, &problems));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].path, src.Str() + "/none");
}

} // namespace
