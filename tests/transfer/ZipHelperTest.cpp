#include "transfer/ZipHelper.h"

#include "engine/Debug.h"
#include "tests/transfer/TransferFixture.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <zip.h>

namespace {

using namespace transfertest;
using Tolvik::ZipEntry;
using Tolvik::ZipHelper;

// Records every callback as text: "pre:NAME", "post:NAME", "finished:1".
struct Recorder : ZipHelper::UnzipCallback, ZipHelper::ZipCallback {
    std::vector<std::string> calls;
    std::vector<std::string> refuse; // names answered false
    int finished = 0;
    bool result = false;

    bool Pre(const ZipEntry& e) {
        calls.push_back("pre:" + e.name);
        for (const auto& r : refuse)
            if (r == e.name || r == "*") return false;
        return true;
    }
    void Done(bool r) {
        ++finished;
        result = r;
        calls.push_back(std::string("finished:") + (r ? "1" : "0"));
    }
    bool OnPreUnzip(const ZipEntry& e) override { return Pre(e); }
    void OnPostUnzip(const ZipEntry& e) override { calls.push_back("post:" + e.name); }
    bool OnPreZip(const ZipEntry& e) override { return Pre(e); }
    void OnPostZip(const ZipEntry& e) override { calls.push_back("post:" + e.name); }
    void OnFinished(bool r) override { Done(r); }

    std::vector<std::string> Posts() const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.rfind("post:", 0) == 0) out.push_back(c.substr(5));
        return out;
    }
};

// An archive written entry by entry with libzip, names as given (folder names end in "/").
void WriteRawArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries,
                     bool store = false) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    for (const auto& [name, data] : entries) {
        if (!name.empty() && name.back() == '/') {
            ASSERT_GE(zip_dir_add(za, name.c_str(), 0), 0) << name;
            continue;
        }
        void* copy = std::malloc(data.size() + 1);
        std::memcpy(copy, data.data(), data.size());
        zip_source_t* src = zip_source_buffer(za, copy, data.size(), 1);
        zip_int64_t index = zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE);
        ASSERT_GE(index, 0) << name;
        if (store) zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(za), 0);
}

struct ArchiveEntry {
    std::string name;
    uint16_t method;
    uint16_t encryption;
};

std::vector<ArchiveEntry> ReadEntries(const std::string& path) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
    EXPECT_NE(za, nullptr) << "cannot open " << path;
    std::vector<ArchiveEntry> out;
    if (!za) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        out.push_back({st.name, st.comp_method, st.encryption_method});
    }
    zip_discard(za);
    return out;
}

std::vector<std::string> Names(const std::vector<ArchiveEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.name);
    return out;
}

class ZipHelperTest : public ::testing::Test {
protected:
    TempFolder src, out;
    engine::LogCapture log;

    // Data/a.txt, Data/s/b.txt and the top-level top.txt under `src`.
    void MakeTree() {
        WriteFile(src.Path() / "Data" / "a.txt", "alpha");
        WriteFile(src.Path() / "Data" / "s" / "b.txt", std::string(5000, 'b'));
        WriteFile(src.Path() / "top.txt", "top");
    }
};

TEST_F(ZipHelperTest, ZipsFoldersBeforeTheirFilesAndFilesBeforeSubfoldersThenUnzipsTheSameTree) {
    MakeTree();
    std::vector<std::string> items{src / "Data", src / "top.txt"};
    std::string archive = out / "pack.zip";
    Recorder zipped;
    ASSERT_TRUE(ZipHelper::Zip(&items, archive, "", &zipped, 6));

    EXPECT_EQ(Names(ReadEntries(archive)),
              (std::vector<std::string>{"Data/", "Data/a.txt", "Data/s/", "Data/s/b.txt", "top.txt"}));
    EXPECT_EQ(zipped.Posts(),
              (std::vector<std::string>{"Data/a.txt", "Data/s/b.txt", "Data/s/", "Data/", "top.txt"}));
    EXPECT_EQ(zipped.finished, 1);
    EXPECT_TRUE(zipped.result);

    Recorder unzipped;
    std::string target = out / "unpacked/deeper";
    ASSERT_TRUE(ZipHelper::UnzipFile(archive, target, "", &unzipped));
    EXPECT_EQ(ReadFile(fs::path(target) / "Data" / "a.txt"), "alpha");
    EXPECT_EQ(ReadFile(fs::path(target) / "Data" / "s" / "b.txt"), std::string(5000, 'b'));
    EXPECT_EQ(ReadFile(fs::path(target) / "top.txt"), "top");
    EXPECT_EQ(unzipped.calls,
              (std::vector<std::string>{"pre:Data/", "pre:Data/a.txt", "post:Data/a.txt", "pre:Data/s/",
                                        "pre:Data/s/b.txt", "post:Data/s/b.txt", "pre:top.txt",
                                        "post:top.txt", "finished:1"}));
    EXPECT_EQ(log.Count(engine::LogType::Error), 0);
}

TEST_F(ZipHelperTest, FolderPathEndingInSlashNamesTheFolderItself) {
    WriteFile(src.Path() / "UI" / "x.txt", "x");
    std::vector<std::string> items{src.Str() + "/UI/"};
    ASSERT_TRUE(ZipHelper::Zip(&items, out / "ui.zip", "", nullptr, 6));
    EXPECT_EQ(Names(ReadEntries(out / "ui.zip")), (std::vector<std::string>{"UI/", "UI/x.txt"}));
}

TEST_F(ZipHelperTest, LevelZeroStoresAndHigherLevelsDeflate) {
    WriteFile(src.Path() / "f.txt", std::string(4000, 'z'));
    std::vector<std::string> items{src / "f.txt"};
    ASSERT_TRUE(ZipHelper::Zip(&items, out / "stored.zip", "", nullptr, 0));
    ASSERT_TRUE(ZipHelper::Zip(&items, out / "packed.zip", "", nullptr, 9));
    EXPECT_EQ(ReadEntries(out / "stored.zip").at(0).method, ZIP_CM_STORE);
    EXPECT_EQ(ReadEntries(out / "packed.zip").at(0).method, ZIP_CM_DEFLATE);
    EXPECT_LT(fs::file_size(out / "packed.zip"), fs::file_size(out / "stored.zip"));
}

TEST_F(ZipHelperTest, PasswordEncryptsEntriesAndOnlyTheRightPasswordUnzips) {
    MakeTree();
    std::vector<std::string> items{src / "Data"};
    std::string archive = out / "secret.zip";
    ASSERT_TRUE(ZipHelper::Zip(&items, archive, "s3cret", nullptr, 6));
    for (const auto& e : ReadEntries(archive))
        if (e.name.back() != '/') {
            EXPECT_NE(e.encryption, ZIP_EM_NONE) << e.name;
        }

    struct Case {
        std::string password;
        bool ok;
    };
    for (const Case& c : {Case{"s3cret", true}, Case{"wrong", false}, Case{"", false}}) {
        TempFolder target;
        Recorder cb;
        log.Clear();
        EXPECT_EQ(ZipHelper::UnzipFile(archive, target.Str(), c.password, &cb), c.ok) << c.password;
        EXPECT_EQ(cb.finished, 1);
        EXPECT_EQ(cb.result, c.ok);
        EXPECT_EQ(log.Count(engine::LogType::Error, "[UnzipFile]: "), c.ok ? 0 : 1) << c.password;
        if (c.ok) {
            EXPECT_EQ(ReadFile(target.Path() / "Data" / "a.txt"), "alpha");
        }
    }
}

TEST_F(ZipHelperTest, EmptyPasswordOnZipWritesPlainEntries) {
    WriteFile(src.Path() / "f.txt", "plain");
    std::vector<std::string> items{src / "f.txt"};
    ASSERT_TRUE(ZipHelper::Zip(&items, out / "plain.zip", "", nullptr, 6));
    EXPECT_EQ(ReadEntries(out / "plain.zip").at(0).encryption, ZIP_EM_NONE);
}

TEST_F(ZipHelperTest, EntriesThatLeaveTheOutputFolderAreRefusedAndNothingIsWrittenOutside) {
    for (const std::string bad : {"../x.txt", "/x.txt", "a/../../x.txt", "../"}) {
        TempFolder area;
        std::string archive = area / "evil.zip";
        WriteRawArchive(archive, {{"ok.txt", "fine"}, {bad, "evil"}, {"after.txt", "late"}});
        std::string target = area / "out";
        Recorder cb;
        log.Clear();
        EXPECT_FALSE(ZipHelper::UnzipFile(archive, target, "", &cb)) << bad;
        EXPECT_EQ(cb.finished, 1) << bad;
        EXPECT_FALSE(cb.result);
        EXPECT_EQ(log.Count(engine::LogType::Error, "[UnzipFile]: "), 1) << bad;
        EXPECT_FALSE(fs::exists(area.Path() / "x.txt")) << bad;
        EXPECT_FALSE(fs::exists("/x.txt"));
        // Entries before the refused one stay, the rest are not written.
        EXPECT_EQ(ReadFile(fs::path(target) / "ok.txt"), "fine");
        EXPECT_FALSE(fs::exists(fs::path(target) / "after.txt")) << bad;
    }
}

TEST_F(ZipHelperTest, AFileWithoutItsFolderEntryFailsUnlessTheFolderExists) {
    std::string archive = src / "nofolder.zip";
    WriteRawArchive(archive, {{"a/b.txt", "bee"}});

    Recorder failing;
    EXPECT_FALSE(ZipHelper::UnzipFile(archive, out / "fresh", "", &failing));
    EXPECT_EQ(failing.calls, (std::vector<std::string>{"pre:a/b.txt", "finished:0"}));
    EXPECT_EQ(log.Count(engine::LogType::Error, "[UnzipFile]: "), 1);

    fs::create_directories(out.Path() / "ready" / "a");
    Recorder passing;
    EXPECT_TRUE(ZipHelper::UnzipFile(archive, out / "ready", "", &passing));
    EXPECT_EQ(ReadFile(out.Path() / "ready" / "a" / "b.txt"), "bee");
}

TEST_F(ZipHelperTest, RefusingEveryEntryLeavesOnlyTheOutputFolderAndSucceeds) {
    std::string archive = src / "all.zip";
    WriteRawArchive(archive, {{"d/", ""}, {"d/f.txt", "f"}, {"g.txt", "g"}});
    Recorder cb;
    cb.refuse = {"*"};
    std::string target = out / "target";
    EXPECT_TRUE(ZipHelper::UnzipFile(archive, target, "", &cb));
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_EQ(cb.calls, (std::vector<std::string>{"pre:d/", "pre:d/f.txt", "pre:g.txt", "finished:1"}));
}

TEST_F(ZipHelperTest, UnzipsFromBytesAndFromAStream) {
    std::string archive = src / "mem.zip";
    WriteRawArchive(archive, {{"m/", ""}, {"m/one.txt", "1"}, {"two.txt", std::string(10000, '2')}});
    std::ifstream in(archive, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});

    Recorder fromBytes;
    EXPECT_TRUE(ZipHelper::UnzipFile(&bytes, out / "bytes", "", &fromBytes));
    EXPECT_EQ(ReadFile(out.Path() / "bytes" / "m" / "one.txt"), "1");
    EXPECT_EQ(ReadFile(out.Path() / "bytes" / "two.txt"), std::string(10000, '2'));

    auto stream = std::make_unique<std::istringstream>(std::string(bytes.begin(), bytes.end()));
    Recorder fromStream;
    EXPECT_TRUE(ZipHelper::UnzipFile(std::unique_ptr<std::istream>(std::move(stream)), out / "stream", "",
                                     &fromStream));
    EXPECT_EQ(ReadFile(out.Path() / "stream" / "two.txt"), std::string(10000, '2'));
    EXPECT_EQ(fromStream.calls, fromBytes.calls);
}

TEST_F(ZipHelperTest, DamagedOrMissingArchivesFailWithOneFinishedAndALogLine) {
    std::string junk = src / "junk.zip";
    WriteFile(junk, "PK\x03\x04 this is not an archive at all");
    std::string truncated = src / "cut.zip";
    WriteRawArchive(truncated, {{"f.txt", std::string(3000, 'q')}});
    fs::resize_file(truncated, fs::file_size(truncated) - 10);

    for (const std::string& path : {junk, truncated, src / "missing.zip"}) {
        Recorder cb;
        log.Clear();
        EXPECT_FALSE(ZipHelper::UnzipFile(path, out / "x", "", &cb)) << path;
        EXPECT_EQ(cb.calls, (std::vector<std::string>{"finished:0"})) << path;
        EXPECT_EQ(log.Count(engine::LogType::Error, "[UnzipFile]: "), 1) << path;
    }
}

// The local and central headers of entry `name` give `size` as its compressed size.
void SetCompressedSize(std::string& bytes, const std::string& name, uint32_t size) {
    for (const auto& [signature, field] :
         {std::pair<std::string, size_t>{"PK\x03\x04", 18}, {"PK\x01\x02", 20}}) {
        size_t header = bytes.find(signature);
        const size_t nameAt = signature[2] == '\x03' ? 30 : 46;
        while (header != std::string::npos && bytes.compare(header + nameAt, name.size(), name) != 0)
            header = bytes.find(signature, header + 1);
        ASSERT_NE(header, std::string::npos) << name;
        for (int i = 0; i < 4; ++i)
            bytes[header + field + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    }
}

// A password other than `right` that passes the one-byte check of entry `index` (traditional
// encryption checks a single byte, so about one wrong password in 256 opens the entry).
std::string WrongPasswordThatOpens(const std::string& archive, zip_uint64_t index, const std::string& right) {
    int err = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    EXPECT_NE(za, nullptr);
    std::string found;
    for (int i = 0; za && found.empty() && i < 20000; ++i) {
        std::string candidate = "wrong" + std::to_string(i);
        if (candidate == right) continue;
        if (zip_file_t* f = zip_fopen_index_encrypted(za, index, 0, candidate.c_str())) {
            zip_fclose(f);
            found = candidate;
        }
    }
    if (za) zip_discard(za);
    return found;
}

TEST_F(ZipHelperTest, AnEntryWhoseDataFailsItsCheckIsDeletedAndTheEarlierEntriesStay) {
    // Text that deflates, so that a cut in its compressed data is met while inflating.
    std::string payload;
    for (int i = 0; payload.size() < 40000; ++i)
        payload += "line " + std::to_string(i * 7919 % 1000) + "\n";
    struct Case {
        const char* what;
        std::string password;
    };
    std::vector<Case> cases{{"flipped byte", ""}, {"wrong password", ""}, {"cut data", ""}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder area;
        std::string archive = area / "damaged.zip";
        const std::string what = c.what;
        if (what == "flipped byte") {
            WriteRawArchive(
                archive, {{"good.txt", "fine"}, {"bad.txt", std::string(20000, 'A')}, {"after.txt", "late"}},
                true);
            std::string bytes = ReadFile(archive);
            size_t at = bytes.find(std::string(64, 'A'));
            ASSERT_NE(at, std::string::npos);
            bytes[at + 10000] = 'B';
            WriteFile(archive, bytes);
        } else if (what == "wrong password") {
            ASSERT_TRUE(zip_encryption_method_supported(ZIP_EM_TRAD_PKWARE, 1));
            WriteRawArchive(archive, {{"good.txt", "fine"}, {"bad.txt", payload}, {"after.txt", "late"}});
            int err = 0;
            zip_t* za = zip_open(archive.c_str(), 0, &err);
            ASSERT_NE(za, nullptr);
            ASSERT_EQ(zip_file_set_encryption(za, 1, ZIP_EM_TRAD_PKWARE, "right"), 0);
            ASSERT_EQ(zip_close(za), 0);
            c.password = WrongPasswordThatOpens(archive, 1, "right");
            ASSERT_FALSE(c.password.empty());
        } else {
            WriteRawArchive(archive, {{"good.txt", "fine"}, {"bad.txt", payload}, {"after.txt", "late"}});
            std::string bytes = ReadFile(archive);
            ASSERT_EQ(ReadEntries(archive).at(1).method, ZIP_CM_DEFLATE);
            SetCompressedSize(bytes, "bad.txt", 300);
            WriteFile(archive, bytes);
        }

        std::string target = area / "out";
        Recorder cb;
        log.Clear();
        EXPECT_FALSE(ZipHelper::UnzipFile(archive, target, c.password, &cb));
        EXPECT_EQ(cb.calls,
                  (std::vector<std::string>{"pre:good.txt", "post:good.txt", "pre:bad.txt", "finished:0"}));
        EXPECT_EQ(log.Count(engine::LogType::Error, "[UnzipFile]: "), 1);
        EXPECT_EQ(ReadFile(fs::path(target) / "good.txt"), "fine");
        EXPECT_FALSE(fs::exists(fs::path(target) / "bad.txt")) << "a damaged file must not be loaded later";
        EXPECT_FALSE(fs::exists(fs::path(target) / "after.txt"));
    }
}

TEST_F(ZipHelperTest, AnEntryWithAnEncryptionMethodThatCannotBeDecodedFailsTheUnzip) {
    // Marks the stored entry as encrypted with "strong encryption" (general purpose bits 0 and 6)
    // in both its local and its central header.
    std::string archive = src / "strong.zip";
    WriteRawArchive(archive, {{"f.txt", "payload"}}, true);
    std::ifstream in(archive, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    in.close();
    size_t central = bytes.find("PK\x01\x02");
    ASSERT_EQ(bytes.compare(0, 4, "PK\x03\x04"), 0);
    ASSERT_NE(central, std::string::npos);
    bytes[6] = '\x41';
    bytes[central + 8] = '\x41';
    WriteFile(archive, bytes);

    for (const char* password : {"secret", ""}) {
        Recorder cb;
        log.Clear();
        EXPECT_FALSE(ZipHelper::UnzipFile(archive, out / "strong", password, &cb)) << password;
        EXPECT_EQ(cb.calls, (std::vector<std::string>{"pre:f.txt", "finished:0"})) << password;
        EXPECT_EQ(log.Count(engine::LogType::Error, "[UnzipFile]: "), 1) << password;
        EXPECT_FALSE(fs::exists(out.Path() / "strong" / "f.txt")) << password;
    }
}

TEST_F(ZipHelperTest, RejectedArgumentsCallFinishedFalseAndLogNothing) {
    Recorder a, b, c, d, e, f;
    std::vector<uint8_t> bytes{1, 2, 3};
    std::vector<std::string> items;
    EXPECT_FALSE(ZipHelper::UnzipFile(std::string(), out.Str(), "", &a));
    EXPECT_FALSE(ZipHelper::UnzipFile(src / "x.zip", "", "", &b));
    EXPECT_FALSE(ZipHelper::UnzipFile(static_cast<const std::vector<uint8_t>*>(nullptr), out.Str(), "", &c));
    EXPECT_FALSE(ZipHelper::UnzipFile(std::unique_ptr<std::istream>(), out.Str(), "", &d));
    EXPECT_FALSE(ZipHelper::Zip(nullptr, out / "a.zip", "", &e, 6));
    EXPECT_FALSE(ZipHelper::Zip(&items, "", "", &f, 6));
    for (Recorder* r : {&a, &b, &c, &d, &e, &f})
        EXPECT_EQ(r->calls, (std::vector<std::string>{"finished:0"}));
    EXPECT_TRUE(log.Entries().empty());
    // A missing callback object is fine everywhere.
    EXPECT_FALSE(ZipHelper::UnzipFile(&bytes, "", "", nullptr));
}

TEST_F(ZipHelperTest, RefusedFolderLeavesOutEverythingBelowItAndTheZipSucceeds) {
    MakeTree();
    std::vector<std::string> items{src / "Data", src / "top.txt"};
    Recorder cb;
    cb.refuse = {"Data/s/"};
    ASSERT_TRUE(ZipHelper::Zip(&items, out / "part.zip", "", &cb, 6));
    EXPECT_EQ(Names(ReadEntries(out / "part.zip")),
              (std::vector<std::string>{"Data/", "Data/a.txt", "top.txt"}));
    EXPECT_EQ(cb.Posts(), (std::vector<std::string>{"Data/a.txt", "Data/", "top.txt"}));
    EXPECT_TRUE(cb.result);
}

TEST_F(ZipHelperTest, AMissingItemFailsTheZipAfterTheEarlierItemsWereWritten) {
    MakeTree();
    std::vector<std::string> items{src / "top.txt", src / "nothing-here", src / "Data"};
    Recorder cb;
    EXPECT_FALSE(ZipHelper::Zip(&items, out / "broken.zip", "", &cb, 6));
    EXPECT_EQ(cb.calls.back(), "finished:0");
    EXPECT_EQ(cb.finished, 1);
    EXPECT_EQ(Names(ReadEntries(out / "broken.zip")), (std::vector<std::string>{"top.txt"}));
}

TEST_F(ZipHelperTest, AnEmptyListMakesAValidEmptyArchiveReplacingAnOldFile) {
    std::string archive = out / "empty.zip";
    WriteFile(archive, "old contents");
    std::vector<std::string> items;
    Recorder cb;
    EXPECT_TRUE(ZipHelper::Zip(&items, archive, "", &cb, 6));
    EXPECT_EQ(cb.calls, (std::vector<std::string>{"finished:1"}));
    EXPECT_TRUE(ReadEntries(archive).empty());
    Recorder unzipped;
    EXPECT_TRUE(ZipHelper::UnzipFile(archive, out / "none", "", &unzipped));
}

TEST_F(ZipHelperTest, AnEmptyFileZipsAndUnzipsAsAnEmptyFile) {
    WriteFile(src.Path() / "Data" / "empty.txt", "");
    WriteFile(src.Path() / "Data" / "full.txt", "x");
    std::vector<std::string> items{src / "Data"};
    for (int level : {0, 6}) {
        std::string archive = out / ("empty-" + std::to_string(level) + ".zip");
        ASSERT_TRUE(ZipHelper::Zip(&items, archive, "", nullptr, level));
        EXPECT_EQ(Names(ReadEntries(archive)),
                  (std::vector<std::string>{"Data/", "Data/empty.txt", "Data/full.txt"}));
        TempFolder target;
        ASSERT_TRUE(ZipHelper::UnzipFile(archive, target.Str(), "", nullptr));
        EXPECT_TRUE(fs::is_regular_file(target.Path() / "Data" / "empty.txt"));
        EXPECT_EQ(fs::file_size(target.Path() / "Data" / "empty.txt"), 0u);
    }
}

TEST_F(ZipHelperTest, ADuplicateEntryNameIsRefusedAndEndsTheZip) {
    WriteFile(src.Path() / "a" / "x.txt", "from a");
    WriteFile(src.Path() / "b" / "x.txt", "from b");
    WriteFile(src.Path() / "Data" / "d.txt", "data");
    struct Case {
        const char* what;
        std::vector<std::string> items;
        std::vector<std::string> kept;
    };
    std::vector<Case> cases{
        {"two files of one name", {src / "a/x.txt", src / "b/x.txt", src / "Data"}, {"x.txt"}},
        {"a folder listed twice", {src / "Data", src.Str() + "/Data/"}, {"Data/", "Data/d.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string archive = out / "dup.zip";
        Recorder cb;
        log.Clear();
        EXPECT_FALSE(ZipHelper::Zip(&c.items, archive, "", &cb, 6));
        EXPECT_EQ(cb.finished, 1);
        EXPECT_FALSE(cb.result);
        EXPECT_EQ(log.Count(engine::LogType::Error, "[Zip]: "), 1);
        EXPECT_EQ(Names(ReadEntries(archive)), c.kept) << "the entries written before stay";
    }
    TempFolder target;
    std::vector<std::string> twoFiles{src / "a/x.txt", src / "b/x.txt"};
    ZipHelper::Zip(&twoFiles, out / "first.zip", "", nullptr, 6);
    ASSERT_TRUE(ZipHelper::UnzipFile(out / "first.zip", target.Str(), "", nullptr));
    EXPECT_EQ(ReadFile(target.Path() / "x.txt"), "from a") << "the first entry is not overwritten";
}

TEST_F(ZipHelperTest, AnUnreadableFileInsideAFolderIsLoggedAndLeftOut) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    MakeTree();
    fs::permissions(src.Path() / "Data" / "a.txt", fs::perms::none);
    std::vector<std::string> items{src / "Data"};
    Recorder cb;
    EXPECT_TRUE(ZipHelper::Zip(&items, out / "skip.zip", "", &cb, 6));
    EXPECT_EQ(log.Count(engine::LogType::Error, "[ZipUtility.ZipFile]: "), 1);
    EXPECT_EQ(Names(ReadEntries(out / "skip.zip")),
              (std::vector<std::string>{"Data/", "Data/s/", "Data/s/b.txt"}));
    fs::permissions(src.Path() / "Data" / "a.txt", fs::perms::owner_all);
}

TEST_F(ZipHelperTest, AnArchivePathThatCannotBeCreatedThrowsWithoutFinished) {
    std::vector<std::string> items;
    Recorder cb;
    EXPECT_THROW(ZipHelper::Zip(&items, out / "no/such/folder/a.zip", "", &cb, 6), std::runtime_error);
    EXPECT_EQ(cb.finished, 0);
}

} // namespace
