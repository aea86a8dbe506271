// ZipHelper against hostile archives and changing inputs: declared sizes, entries that fail after
// an older copy exists, symbolic links in the output folder, duplicate names, files that change
// while a zip is written, folder paths that climb.
#include "transfer/ZipHelper.h"

#include "engine/Debug.h"
#include "tests/transfer/FaultServer.h"
#include "tests/transfer/TransferFixture.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include <zip.h>

namespace {

using namespace transfertest;
using Tolvik::ZipEntry;
using Tolvik::ZipHelper;

struct Calls : ZipHelper::UnzipCallback, ZipHelper::ZipCallback {
    std::vector<std::string> calls;
    std::vector<uint64_t> preSizes;
    std::function<void(const ZipEntry&)> onPreZip, onPostZip;
    bool result = false;
    bool OnPreUnzip(const ZipEntry& e) override {
        calls.push_back("pre:" + e.name);
        preSizes.push_back(e.size);
        return true;
    }
    void OnPostUnzip(const ZipEntry& e) override { calls.push_back("post:" + e.name); }
    bool OnPreZip(const ZipEntry& e) override {
        if (onPreZip) onPreZip(e);
        return true;
    }
    void OnPostZip(const ZipEntry& e) override {
        calls.push_back("post:" + e.name);
        if (onPostZip) onPostZip(e);
    }
    void OnFinished(bool r) override {
        result = r;
        calls.push_back(std::string("finished:") + (r ? "1" : "0"));
    }
};

// An archive of the entries as given (names ending in "/" are folders), deflated.
void WriteArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    for (const auto& [name, data] : entries) {
        if (name.back() == '/') {
            ASSERT_GE(zip_dir_add(za, name.c_str(), 0), 0) << name;
            continue;
        }
        void* copy = std::malloc(data.size() + 1);
        std::memcpy(copy, data.data(), data.size());
        zip_source_t* src = zip_source_buffer(za, copy, data.size(), 1);
        zip_int64_t index = zip_file_add(za, name.c_str(), src, 0);
        ASSERT_GE(index, 0) << name;
        zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
    }
    ASSERT_EQ(zip_close(za), 0);
}

// Makes the local and central headers of entry `name` declare `size` uncompressed bytes.
void SetDeclaredSize(std::string& bytes, const std::string& name, uint32_t size) {
    for (const auto& [signature, field] :
         {std::pair<std::string, size_t>{"PK\x03\x04", 22}, {"PK\x01\x02", 24}}) {
        const size_t nameAt = signature[2] == '\x03' ? 30 : 46;
        size_t header = bytes.find(signature);
        while (header != std::string::npos && bytes.compare(header + nameAt, name.size(), name) != 0)
            header = bytes.find(signature, header + 1);
        ASSERT_NE(header, std::string::npos) << name;
        for (int i = 0; i < 4; ++i)
            bytes[header + field + static_cast<size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xff);
    }
}

bool InArchive(const std::string& archive, const std::string& name) {
    int err = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    if (!za) return false;
    bool found = zip_name_locate(za, name.c_str(), 0) >= 0;
    zip_discard(za);
    return found;
}

std::vector<std::string> EntryNames(const std::string& archive) {
    int err = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    EXPECT_NE(za, nullptr);
    std::vector<std::string> out;
    for (zip_int64_t i = 0; za && i < zip_get_num_entries(za, 0); ++i)
        out.push_back(zip_get_name(za, static_cast<zip_uint64_t>(i), 0));
    if (za) zip_discard(za);
    return out;
}

size_t FilesIn(const fs::path& folder) {
    size_t n = 0;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        (void)item;
        ++n;
    }
    return n;
}

class ZipHostileTest : public ::testing::Test {
protected:
    TempFolder area;
    engine::LogCapture log;
};

TEST_F(ZipHostileTest, AnEntryWhoseBytesDifferFromItsDeclaredSizeFailsAndKeepsTheOldCopy) {
    const std::string data = RandomBytes(100000, 3);
    struct Case {
        const char* what;
        uint32_t declared;
    };
    for (const Case& c : {Case{"more than declared", 10}, Case{"fewer than declared", 150000}}) {
        SCOPED_TRACE(c.what);
        TempFolder place;
        std::string archive = place / "sized.zip";
        WriteArchive(archive, {{"first.txt", "one"}, {"big.bin", data}});
        std::string bytes = ReadFile(archive);
        SetDeclaredSize(bytes, "big.bin", c.declared);
        WriteFile(archive, bytes);
        const std::string out = place / "out";
        WriteFile(fs::path(out) / "big.bin", "the good old copy");
        Calls cb;
        log.Clear();
        EXPECT_FALSE(ZipHelper::UnzipFile(archive, out, "", &cb));
        EXPECT_EQ(cb.calls,
                  (std::vector<std::string>{"pre:first.txt", "post:first.txt", "pre:big.bin", "finished:0"}));
        EXPECT_EQ(cb.preSizes.at(1), c.declared) << "the callback sees the size that is written";
        EXPECT_EQ(log.Count(engine::LogType::Error, "[UnzipFile]: "), 1);
        EXPECT_TRUE(ReadFile(fs::path(out) / "big.bin") == "the good old copy");
        EXPECT_EQ(FilesIn(out), 2u) << "no temporary file is left behind";
    }
}

TEST_F(ZipHostileTest, SymbolicLinksInTheOutputFolderAreReplacedNeverWrittenThrough) {
    const std::string out = area / "out";
    const std::string outside = area / "outside";
    WriteFile(fs::path(outside) / "secret.txt", "untouched");
    fs::create_directories(out);
    fs::create_symlink(fs::path(outside) / "secret.txt", fs::path(out) / "file-link");
    fs::create_directory_symlink(outside, fs::path(out) / "dir-link");

    std::string archive = area / "links.zip";
    WriteArchive(archive, {{"file-link", "replaced"}, {"dir-link/", ""}, {"dir-link/secret.txt", "inside"}});
    Calls cb;
    EXPECT_TRUE(ZipHelper::UnzipFile(archive, out, "", &cb));
    EXPECT_EQ(ReadFile(fs::path(outside) / "secret.txt"), "untouched");
    EXPECT_FALSE(fs::is_symlink(fs::path(out) / "file-link"));
    EXPECT_EQ(ReadFile(fs::path(out) / "file-link"), "replaced");
    EXPECT_FALSE(fs::is_symlink(fs::path(out) / "dir-link"));
    EXPECT_EQ(ReadFile(fs::path(out) / "dir-link" / "secret.txt"), "inside");

    // A file behind a link, without a folder entry that would replace it, is refused.
    fs::create_directory_symlink(outside, fs::path(out) / "other-link");
    WriteArchive(archive, {{"other-link/secret.txt", "through"}});
    log.Clear();
    EXPECT_FALSE(ZipHelper::UnzipFile(archive, out, "", &cb));
    EXPECT_EQ(log.Count(engine::LogType::Error, "[UnzipFile]: "), 1);
    EXPECT_EQ(ReadFile(fs::path(outside) / "secret.txt"), "untouched");
}

TEST_F(ZipHostileTest, AnArchiveWithADuplicateNameIsRefusedBeforeAnythingIsWritten) {
    std::string archive = area / "dup.zip";
    WriteArchive(archive, {{"keep.txt", "first"}, {"a.txt", "one"}, {"b.txt", "two"}});
    std::string bytes = ReadFile(archive);
    // Both headers of b.txt now name a.txt.
    for (size_t at = bytes.find("b.txt"); at != std::string::npos; at = bytes.find("b.txt", at + 1))
        bytes[at] = 'a';
    WriteFile(archive, bytes);
    const std::string out = area / "out";
    Calls cb;
    log.Clear();
    EXPECT_FALSE(ZipHelper::UnzipFile(archive, out, "", &cb));
    EXPECT_EQ(log.Count(engine::LogType::Error, "[UnzipFile]: "), 1);
    EXPECT_FALSE(fs::exists(fs::path(out) / "keep.txt"));
    EXPECT_FALSE(fs::exists(fs::path(out) / "a.txt"));
}

TEST_F(ZipHostileTest, ADriveLetterLikeNameIsAPlainNameOutsideWindows) {
#ifdef _WIN32
    GTEST_SKIP() << "a drive letter roots a path on Windows";
#endif
    std::string archive = area / "colon.zip";
    WriteArchive(archive, {{"a:b.txt", "colon"}});
    Calls cb;
    EXPECT_TRUE(ZipHelper::UnzipFile(archive, area / "out", "", &cb));
    EXPECT_EQ(ReadFile(fs::path(area / "out") / "a:b.txt"), "colon");
}

TEST_F(ZipHostileTest, AFileThatChangesBeforeTheArchiveIsWrittenFailsTheZip) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
    };
    const std::vector<Case> cases = {
        {"grows", [](const fs::path& p) { WriteFile(p, RandomBytes(5000, 1) + "more"); }},
        {"shrinks", [](const fs::path& p) { WriteFile(p, "short"); }},
        {"is replaced",
         [](const fs::path& p) {
             WriteFile(fs::path(p.string() + ".new"), RandomBytes(5000, 2));
             fs::rename(p.string() + ".new", p);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder src;
        const fs::path first = src.Path() / "Data" / "a.bin";
        WriteFile(first, RandomBytes(5000, 1));
        WriteFile(src.Path() / "Data" / "b.bin", "bee");
        Calls cb;
        // a.bin changes once it has been added, while b.bin is added.
        cb.onPreZip = [&](const ZipEntry& e) {
            if (e.name == "Data/b.bin") c.change(first);
        };
        std::vector<std::string> items{src / "Data"};
        log.Clear();
        EXPECT_FALSE(ZipHelper::Zip(&items, area / "changed.zip", "", &cb, 6));
        EXPECT_EQ(log.Count(engine::LogType::Error, "[Zip]: "), 1);
        EXPECT_EQ(cb.calls, (std::vector<std::string>{"finished:0"})) << "no entry reached the archive";
    }
}

TEST_F(ZipHostileTest, PostZipComesOnceTheFilesDataIsInTheArchive) {
    TempFolder src;
    WriteFile(src.Path() / "Data" / "a.txt", "alpha");
    WriteFile(src.Path() / "top.txt", "top");
    const std::string archive = area / "posted.zip";
    Calls cb;
    std::vector<std::string> missing;
    cb.onPostZip = [&](const ZipEntry& e) {
        if (!InArchive(archive, e.name)) missing.push_back(e.name);
    };
    std::vector<std::string> items{src / "Data", src / "top.txt"};
    EXPECT_TRUE(ZipHelper::Zip(&items, archive, "", &cb, 6));
    EXPECT_EQ(cb.calls,
              (std::vector<std::string>{"post:Data/a.txt", "post:Data/", "post:top.txt", "finished:1"}));
    EXPECT_TRUE(missing.empty()) << missing.front();
}

TEST_F(ZipHostileTest, AFolderPathThatClimbsIsNamedAfterTheFolderItReaches) {
    TempFolder src;
    WriteFile(src.Path() / "Top" / "D" / "d.txt", "d");
    WriteFile(src.Path() / "Top" / "t.txt", "t");
    const std::string archive = area / "climb.zip";
    std::vector<std::string> items{(src.Path() / "Top" / "D" / "..").string()};
    Calls cb;
    EXPECT_TRUE(ZipHelper::Zip(&items, archive, "", &cb, 6));
    EXPECT_EQ(EntryNames(archive), (std::vector<std::string>{"Top/", "Top/t.txt", "Top/D/", "Top/D/d.txt"}));
}

} // namespace
