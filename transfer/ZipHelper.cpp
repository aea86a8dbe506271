#include "transfer/ZipHelper.h"

#include "engine/Debug.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <zip.h>

namespace Tolvik {

namespace fs = std::filesystem;

namespace {

constexpr size_t kUnzipBufferSize = 2048;

// A read-only libzip source over a seekable std::istream. The stream stays owned by the caller.
class StreamSource {
public:
    explicit StreamSource(std::istream& in) : in_(in) {
        zip_error_init(&error_);
        in_.seekg(0, std::ios::end);
        std::streamoff end = in_.tellg();
        if (!in_ || end < 0) throw std::runtime_error("the input stream cannot be sought");
        size_ = static_cast<uint64_t>(end);
        in_.seekg(0, std::ios::beg);
    }

    ~StreamSource() { zip_error_fini(&error_); }
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;

    static zip_int64_t Callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<StreamSource*>(self)->Handle(data, len, cmd);
    }

private:
    zip_int64_t Handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            return Seek(0) ? 0 : -1;
        case ZIP_SOURCE_READ: {
            if (pos_ >= size_) return 0;
            uint64_t n = std::min<uint64_t>(len, size_ - pos_);
            in_.read(static_cast<char*>(data), static_cast<std::streamsize>(n));
            std::streamsize got = in_.gcount();
            if (got <= 0 && !in_) return Fail(ZIP_ER_READ);
            in_.clear();
            pos_ += static_cast<uint64_t>(got);
            return got;
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            if (len < sizeof(zip_stat_t)) return Fail(ZIP_ER_INVAL);
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = size_;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error_, data, len);
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SEEK: {
            if (len < sizeof(zip_source_args_seek_t)) return Fail(ZIP_ER_INVAL);
            auto* args = static_cast<zip_source_args_seek_t*>(data);
            int64_t base = args->whence == SEEK_SET   ? 0
                           : args->whence == SEEK_CUR ? static_cast<int64_t>(pos_)
                           : args->whence == SEEK_END ? static_cast<int64_t>(size_)
                                                      : -1;
            if (base < 0) return Fail(ZIP_ER_INVAL);
            // Both operands are bounded by the stream size and the archive's own offsets, but
            // an offset read from a damaged archive may be anything: check before adding.
            int64_t off = args->offset;
            if ((off > 0 && base > INT64_MAX - off) || base + off < 0 ||
                static_cast<uint64_t>(base + off) > size_)
                return Fail(ZIP_ER_INVAL);
            return Seek(static_cast<uint64_t>(base + off)) ? 0 : -1;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(pos_);
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                  ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
        default:
            return Fail(ZIP_ER_OPNOTSUPP);
        }
    }

    bool Seek(uint64_t to) {
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(to), std::ios::beg);
        if (!in_) {
            Fail(ZIP_ER_SEEK);
            return false;
        }
        pos_ = to;
        return true;
    }
    zip_int64_t Fail(int code) {
        zip_error_set(&error_, code, 0);
        return -1;
    }

    std::istream& in_;
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
    zip_error_t error_;
};

std::string ZipErrorText(zip_error_t* error) { return zip_error_strerror(error); }

// An entry whose name is already in the archive: refused, and the zip ends with it (see Zip).
class DuplicateEntry : public std::runtime_error {
public:
    explicit DuplicateEntry(const std::string& name)
        : std::runtime_error("Entry '" + name + "' is already in the archive and is refused") {}
};

// Throws for the archive's last error, as DuplicateEntry when it is a name already there.
[[noreturn]] void ThrowAddError(zip_t* archive, const std::string& name) {
    if (zip_error_code_zip(zip_get_error(archive)) == ZIP_ER_EXISTS) throw DuplicateEntry(name);
    throw std::runtime_error(name + ": " + zip_strerror(archive));
}

// The path inside `outRoot` that entry `name` unpacks to; throws for a rooted name or one that
// climbs out of the folder.
fs::path TargetFor(const fs::path& outRoot, const std::string& name) {
    bool rooted = name[0] == '/' || name[0] == '\\';
#ifdef _WIN32
    // A drive letter roots a path on Windows only; elsewhere "a:b.txt" is a plain name.
    rooted = rooted || (name.size() >= 2 && name[1] == ':');
#endif
    if (rooted) throw std::runtime_error("Entry '" + name + "' has a rooted path and is refused");
    fs::path target = (outRoot / name).lexically_normal();
    fs::path relative = target.lexically_relative(outRoot);
    if (relative.empty() || *relative.begin() == "..")
        throw std::runtime_error("Entry '" + name + "' lies outside the output folder and is refused");
    return target;
}

// The folders from `outRoot` (excluded) down to `folder`, each one level deeper.
std::vector<fs::path> FoldersBelow(const fs::path& outRoot, const fs::path& folder) {
    std::vector<fs::path> out;
    fs::path at = outRoot;
    for (const auto& piece : folder.lexically_relative(outRoot)) {
        if (piece.empty() || piece == ".") continue;
        at /= piece;
        out.push_back(at);
    }
    return out;
}

// Makes the folder `target` inside `outRoot`. A symbolic link on the way is replaced by a real
// folder, never followed: the unpack writes inside the output folder only.
void MakeFolders(const fs::path& outRoot, const fs::path& target) {
    for (const fs::path& at : FoldersBelow(outRoot, target)) {
        auto status = fs::symlink_status(at);
        if (fs::is_symlink(status)) {
            fs::remove(at);
            fs::create_directory(at);
        } else if (!fs::exists(status)) {
            fs::create_directory(at);
        } else if (!fs::is_directory(status)) {
            throw std::runtime_error("Could not create folder '" + at.string() + "': a file is in the way");
        }
    }
}

// Refuses a file entry whose folder lies behind a symbolic link in the output folder.
void RefuseLinkOnTheWay(const fs::path& outRoot, const fs::path& target, const std::string& name) {
    for (const fs::path& at : FoldersBelow(outRoot, target.parent_path())) {
        if (fs::is_symlink(fs::symlink_status(at)))
            throw std::runtime_error("Entry '" + name + "' lies behind the symbolic link '" + at.string() +
                                     "' and is refused");
    }
}

// A name beside `target` that nothing uses: the entry is written there and renamed over the target
// once it has passed its checks, so a failed entry leaves the old file as it was.
fs::path TemporaryBeside(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    for (;;) {
        fs::path temp =
            target.parent_path() / ("." + target.filename().string() + "." + std::to_string(::getpid()) +
                                    "-" + std::to_string(counter++) + ".unzip");
        if (!fs::exists(fs::symlink_status(temp))) return temp;
    }
}

// Refuses an archive in which two entries name one target: the second would replace the first.
void RefuseDuplicateNames(zip_t* archive) {
    std::set<std::string> seen;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        if (!raw || !*raw) continue;
        std::string key = fs::path(raw).lexically_normal().generic_string();
        while (key.size() > 1 && key.back() == '/')
            key.pop_back();
        if (!seen.insert(key).second)
            throw std::runtime_error(std::string("Entry '") + raw +
                                     "' appears twice in the archive; the archive is refused");
    }
}

// Closes what the unpack opened, whichever way it ends. A file still being written when it ends
// (its data failed to read, to decrypt, to pass its check or to be written) is deleted: the
// content folders are searched before the packaged data, so a damaged copy left there would be
// loaded in place of the good one.
struct OpenArchive {
    zip_t* archive = nullptr;
    zip_file_t* entry = nullptr;
    std::ofstream out;
    fs::path writing; // the file of the entry being written, until it is complete and closed
    ~OpenArchive() { Close(); }
    void CloseEntry() {
        if (out.is_open()) out.close();
        if (!writing.empty()) {
            std::error_code ec;
            fs::remove(writing, ec);
            writing.clear();
        }
        if (entry) zip_fclose(entry);
        entry = nullptr;
    }
    void Close() {
        CloseEntry();
        if (archive) zip_discard(archive);
        archive = nullptr;
    }
};

void Unpack(std::istream& in, const std::string& pOutPath, const std::string& pPassword,
            ZipHelper::UnzipCallback* pCB) {
    fs::create_directories(pOutPath);
    const fs::path outRoot = fs::absolute(pOutPath).lexically_normal();

    StreamSource stream(in);
    OpenArchive open;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&StreamSource::Callback, &stream, &error);
    if (!source) {
        std::string text = ZipErrorText(&error);
        zip_error_fini(&error);
        throw std::runtime_error(text);
    }
    open.archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!open.archive) {
        zip_source_free(source);
        std::string text = ZipErrorText(&error);
        zip_error_fini(&error);
        throw std::runtime_error(text);
    }
    zip_error_fini(&error);
    if (!pPassword.empty()) zip_set_default_password(open.archive, pPassword.c_str());

    RefuseDuplicateNames(open.archive);
    zip_int64_t count = zip_get_num_entries(open.archive, 0);
    if (pCB) {
        std::vector<ZipDirectoryEntry> directory;
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            if (zip_stat_index(open.archive, static_cast<zip_uint64_t>(i), 0, &st) != 0)
                throw std::runtime_error(zip_strerror(open.archive));
            ZipDirectoryEntry e;
            e.name = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
            e.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
            e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
            e.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
            e.method = (st.valid & ZIP_STAT_COMP_METHOD) ? st.comp_method : 0;
            directory.push_back(std::move(e));
        }
        int length = 0;
        const char* comment = zip_get_archive_comment(open.archive, &length, ZIP_FL_ENC_RAW);
        std::string text = comment && length > 0 ? std::string(comment, static_cast<size_t>(length)) : "";
        if (std::optional<std::string> refusal = pCB->OnOpenArchive(directory, text))
            throw std::runtime_error(*refusal);
    }
    char buffer[kUnzipBufferSize];
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(open.archive, static_cast<zip_uint64_t>(i), 0, &st) != 0)
            throw std::runtime_error(zip_strerror(open.archive));
        ZipEntry entry;
        entry.name = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
        if (entry.name.empty()) continue;
        entry.isDirectory = entry.name.back() == '/';
        entry.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        entry.time = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;

        if (pCB && !pCB->OnPreUnzip(entry)) continue;
        fs::path target = TargetFor(outRoot, entry.name);
        if (entry.isDirectory) {
            MakeFolders(outRoot, target);
            continue;
        }
        RefuseLinkOnTheWay(outRoot, target, entry.name);
        if (!(st.valid & ZIP_STAT_SIZE))
            throw std::runtime_error(entry.name + ": the entry declares no size");
        // libzip leaks the entry's reader when it meets an encryption method it cannot decode,
        // so such an entry is refused here, before it is opened.
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE &&
            !zip_encryption_method_supported(st.encryption_method, 0))
            throw std::runtime_error(entry.name + ": Encryption method not supported");
        open.entry = zip_fopen_index(open.archive, static_cast<zip_uint64_t>(i), 0);
        if (!open.entry) throw std::runtime_error(entry.name + ": " + zip_strerror(open.archive));
        const fs::path temp = TemporaryBeside(target);
        open.out.open(temp, std::ios::binary | std::ios::trunc);
        if (!open.out) throw std::runtime_error("Could not create file '" + target.string() + "'");
        open.writing = temp;
        uint64_t written = 0;
        for (;;) {
            zip_int64_t n = zip_fread(open.entry, buffer, sizeof buffer);
            if (n < 0) throw std::runtime_error(entry.name + ": " + zip_file_strerror(open.entry));
            if (n == 0) break;
            // Never more than the entry declares (the size the callback was shown).
            written += static_cast<uint64_t>(n);
            if (written > entry.size)
                throw std::runtime_error(entry.name + ": the entry holds more than the " +
                                         std::to_string(entry.size) + " bytes it declares");
            open.out.write(buffer, n);
            if (!open.out) throw std::runtime_error("Could not write file '" + target.string() + "'");
        }
        if (written != entry.size)
            throw std::runtime_error(entry.name + ": the entry holds " + std::to_string(written) +
                                     " bytes, not the " + std::to_string(entry.size) + " it declares");
        if (pCB) pCB->OnPostUnzip(entry);
        open.out.close();
        if (open.out.fail()) throw std::runtime_error("Could not write file '" + target.string() + "'");
        // Replaces an old file, or a symbolic link, at the target (a link is never followed).
        fs::rename(temp, target);
        open.writing.clear();
        zip_fclose(open.entry);
        open.entry = nullptr;
    }
    open.Close();
}

void Finish(ZipHelper::UnzipCallback* cb, bool result) {
    if (cb) cb->OnFinished(result);
}
void Finish(ZipHelper::ZipCallback* cb, bool result) {
    if (cb) cb->OnFinished(result);
}

// The bytes of an archive without entries: its end-of-central-directory record alone.
void WriteEmptyArchive(const std::string& path) {
    static const uint8_t kEmpty[22] = {0x50, 0x4b, 0x05, 0x06};
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(kEmpty), sizeof kEmpty);
    if (!out) throw std::runtime_error("Could not write archive '" + path + "'");
}

// A libzip source that reads a file when the archive is written, and fails the archive when the
// file is no longer what it was when it was added (another length, another modification time,
// another file at the path): libzip would store it cut short or padded, and the zip would pass.
class CheckedFileSource {
public:
    struct Seen {
        uint64_t size = 0;
        int64_t mtimeSec = 0, mtimeNsec = 0;
        uint64_t device = 0, inode = 0;
        bool operator==(const Seen&) const = default;
    };

    static Seen Look(const struct stat& st) {
        return {static_cast<uint64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
                static_cast<int64_t>(st.st_mtim.tv_nsec), static_cast<uint64_t>(st.st_dev),
                static_cast<uint64_t>(st.st_ino)};
    }

    CheckedFileSource(std::string path, const Seen& added) : path_(std::move(path)), added_(added) {
        zip_error_init(&error_);
    }
    ~CheckedFileSource() {
        if (file_) std::fclose(file_);
        zip_error_fini(&error_);
    }
    CheckedFileSource(const CheckedFileSource&) = delete;
    CheckedFileSource& operator=(const CheckedFileSource&) = delete;

    static zip_int64_t Callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* source = static_cast<CheckedFileSource*>(self);
        if (cmd == ZIP_SOURCE_FREE) {
            delete source;
            return 0;
        }
        return source->Handle(data, len, cmd);
    }

private:
    zip_int64_t Handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
        case ZIP_SOURCE_OPEN: {
            if (file_) std::fclose(file_);
            file_ = std::fopen(path_.c_str(), "rb");
            if (!file_) return Fail(ZIP_ER_OPEN);
            pos_ = 0;
            return Unchanged() ? 0 : Fail(ZIP_ER_CHANGED);
        }
        case ZIP_SOURCE_READ: {
            if (!file_) return Fail(ZIP_ER_INTERNAL);
            if (pos_ >= added_.size) {
                // The end as added: nothing more may follow, and the file must still be the same.
                char extra;
                if (std::fread(&extra, 1, 1, file_) != 0 || !Unchanged()) return Fail(ZIP_ER_CHANGED);
                return 0;
            }
            size_t n =
                std::fread(data, 1, static_cast<size_t>(std::min<uint64_t>(len, added_.size - pos_)), file_);
            if (n == 0) return Fail(std::ferror(file_) ? ZIP_ER_READ : ZIP_ER_CHANGED);
            pos_ += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
            if (file_) std::fclose(file_);
            file_ = nullptr;
            return 0;
        case ZIP_SOURCE_STAT: {
            if (len < sizeof(zip_stat_t)) return Fail(ZIP_ER_INVAL);
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = added_.size;
            st->mtime = static_cast<time_t>(added_.mtimeSec);
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error_, data, len);
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                  ZIP_SOURCE_SUPPORTS, -1);
        default:
            return Fail(ZIP_ER_OPNOTSUPP);
        }
    }

    bool Unchanged() const {
        struct stat st;
        return file_ && ::fstat(::fileno(file_), &st) == 0 && Look(st) == added_;
    }
    zip_int64_t Fail(int code) {
        zip_error_set(&error_, code, 0);
        return -1;
    }

    std::string path_;
    Seen added_;
    std::FILE* file_ = nullptr;
    uint64_t pos_ = 0;
    zip_error_t error_;
};

std::vector<fs::path> Listed(const fs::path& dir, bool folders) {
    std::vector<fs::path> items;
    for (const auto& item : fs::directory_iterator(dir)) {
        if (folders ? item.is_directory() : item.is_regular_file()) items.push_back(item.path());
    }
    // The platform's listing order is unspecified; name order keeps archives reproducible.
    std::sort(items.begin(), items.end());
    return items;
}

} // namespace

struct ZipHelper::Writer {
    zip_t* archive = nullptr;
    std::vector<ZipProblem>* problems = nullptr;
    void Problem(const std::string& path, const std::string& reason) {
        if (problems) problems->push_back({path, reason});
    }
    int level = 0;
    std::string password;
    zip_uint16_t encryption = ZIP_EM_NONE;

    void Stamp(zip_int64_t index) {
        zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), std::time(nullptr), 0);
    }

    void AddFolder(const std::string& name) {
        zip_int64_t index = zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
        if (index < 0) ThrowAddError(archive, name);
        Stamp(index);
    }

    // Entries whose OnPostZip waits for the archive to be written, in the order they were added.
    std::vector<ZipEntry> posted;

    // Adds the file at `path` as entry `name` and answers its size. libzip reads the file when
    // the archive is written (at close), through its own buffer, so no file is held in memory
    // whole; a file that has changed by then fails the archive (see CheckedFileSource).
    uint64_t AddFile(const std::string& name, const std::string& path) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            throw std::runtime_error("Could not read file '" + path + "'");
        const CheckedFileSource::Seen added = CheckedFileSource::Look(st);
        auto* checked = new CheckedFileSource(path, added);
        zip_source_t* source = zip_source_function(archive, &CheckedFileSource::Callback, checked);
        if (!source) {
            delete checked;
            throw std::runtime_error(name + ": " + zip_strerror(archive));
        }
        zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            ThrowAddError(archive, name);
        }
        auto u = static_cast<zip_uint64_t>(index);
        Stamp(index);
        if (level == 0)
            zip_set_file_compression(archive, u, ZIP_CM_STORE, 0);
        else
            zip_set_file_compression(archive, u, ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(level));
        if (encryption != ZIP_EM_NONE &&
            zip_file_set_encryption(archive, u, encryption, password.c_str()) != 0)
            throw std::runtime_error(name + ": " + zip_strerror(archive));
        return added.size;
    }

    // Raises the OnPostZip calls held back, once the archive holds their entries.
    void RaisePosted(ZipHelper::ZipCallback* cb) {
        auto entries = std::move(posted);
        posted.clear();
        if (!cb) return;
        for (const ZipEntry& e : entries)
            cb->OnPostZip(e);
    }
};

bool ZipHelper::UnzipFile(const std::string& pZipFilePath, const std::string& pOutPath,
                          const std::string& pPassword, UnzipCallback* pCB) {
    if (pZipFilePath.empty() || pOutPath.empty()) {
        Finish(pCB, false);
        return false;
    }
    auto in = std::make_unique<std::ifstream>(pZipFilePath, std::ios::binary);
    if (!*in) {
        engine::Debug::LogError("[UnzipFile]: Could not open archive '" + pZipFilePath + "'");
        Finish(pCB, false);
        return false;
    }
    return UnzipFile(std::unique_ptr<std::istream>(std::move(in)), pOutPath, pPassword, pCB);
}

bool ZipHelper::UnzipFile(const std::vector<uint8_t>* pFileBytes, const std::string& pOutPath,
                          const std::string& pPassword, UnzipCallback* pCB) {
    if (!pFileBytes || pOutPath.empty()) {
        Finish(pCB, false);
        return false;
    }
    auto in = std::make_unique<std::istringstream>(
        std::string(reinterpret_cast<const char*>(pFileBytes->data()), pFileBytes->size()), std::ios::binary);
    return UnzipFile(std::unique_ptr<std::istream>(std::move(in)), pOutPath, pPassword, pCB);
}

bool ZipHelper::UnzipFile(std::unique_ptr<std::istream> pInputStream, const std::string& pOutPath,
                          const std::string& pPassword, UnzipCallback* pCB) {
    if (!pInputStream || pOutPath.empty()) {
        Finish(pCB, false);
        return false;
    }
    try {
        Unpack(*pInputStream, pOutPath, pPassword, pCB);
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string("[UnzipFile]: ") + e.what());
        pInputStream.reset();
        Finish(pCB, false);
        return false;
    }
    pInputStream.reset();
    Finish(pCB, true);
    return true;
}

bool ZipHelper::Zip(const std::vector<std::string>* pFileOrDirArray, const std::string& pZipFilePath,
                    const std::string& pPassword, ZipCallback* pCB, int pZipLevel,
                    std::vector<ZipProblem>* pProblems) {
    if (!pFileOrDirArray || pZipFilePath.empty()) {
        Finish(pCB, false);
        return false;
    }
    {
        // Create (or empty) the archive file now, so that a path that cannot hold it fails here.
        std::ofstream create(pZipFilePath, std::ios::binary | std::ios::trunc);
        if (!create) throw std::runtime_error("Could not create archive '" + pZipFilePath + "'");
    }
    int error = 0;
    Writer writer;
    writer.problems = pProblems;
    writer.archive = zip_open(pZipFilePath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!writer.archive) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        std::string text = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw std::runtime_error("Could not open archive '" + pZipFilePath + "': " + text);
    }
    writer.level = std::clamp(pZipLevel, 0, 9);
    writer.password = pPassword;
    if (!pPassword.empty())
        writer.encryption =
            zip_encryption_method_supported(ZIP_EM_TRAD_PKWARE, 1) ? ZIP_EM_TRAD_PKWARE : ZIP_EM_AES_256;

    // Writes what was added and closes the archive; false when the archive could not be written.
    auto close = [&]() {
        bool ok = zip_close(writer.archive) == 0;
        if (!ok) {
            engine::Debug::LogError(std::string("[Zip]: ") + zip_strerror(writer.archive));
            writer.Problem("", zip_strerror(writer.archive));
            zip_discard(writer.archive);
        }
        writer.archive = nullptr;
        // libzip leaves no file behind for an archive without entries.
        if (ok && !fs::exists(pZipFilePath)) WriteEmptyArchive(pZipFilePath);
        if (ok) writer.RaisePosted(pCB);
        writer.posted.clear();
        return ok;
    };

    try {
        for (const std::string& item : *pFileOrDirArray) {
            bool ok = false;
            if (fs::is_directory(item))
                ok = ZipDirectory(item, "", writer, pCB);
            else if (fs::is_regular_file(item))
                ok = ZipFile(item, "", writer, pCB);
            else
                writer.Problem(item, "no file or folder");
            if (!ok) {
                close();
                Finish(pCB, false);
                return false;
            }
        }
    } catch (const DuplicateEntry& e) {
        // Two items that give one name (two files of one name, a folder listed twice): the second
        // would silently replace the first, so the zip ends here like a failed item.
        engine::Debug::LogError(std::string("[Zip]: ") + e.what());
        writer.Problem("", e.what());
        close();
        Finish(pCB, false);
        return false;
    } catch (...) {
        if (writer.archive) zip_discard(writer.archive);
        throw;
    }
    bool written = close();
    Finish(pCB, written);
    return written;
}

bool ZipHelper::ZipFile(const std::string& pFileName, const std::string& pParentPath,
                        Writer& pZipOutputStream, ZipCallback* pCB) {
    ZipEntry entry;
    entry.name = pParentPath + fs::path(pFileName).filename().string();
    entry.time = std::time(nullptr);
    try {
        if (pCB && !pCB->OnPreZip(entry)) return true;
        // Opened here only to find out now that it can be read; its bytes are read when the
        // archive is written.
        std::ifstream in(pFileName, std::ios::binary);
        if (!in) throw std::runtime_error("Could not open file '" + pFileName + "'");
        in.close();
        entry.size = pZipOutputStream.AddFile(entry.name, pFileName);
    } catch (const DuplicateEntry&) {
        throw;
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string("[ZipUtility.ZipFile]: ") + e.what());
        pZipOutputStream.Problem(pFileName, e.what());
        return false;
    }
    // Raised once the archive is written and holds the file's data.
    pZipOutputStream.posted.push_back(entry);
    return true;
}

bool ZipHelper::ZipDirectory(const std::string& pDirPath, const std::string& pParentPath,
                             Writer& pZipOutputStream, ZipCallback* pCB) {
    ZipEntry entry;
    try {
        const std::string dirName = GetDirName(pDirPath);
        if (dirName.empty()) throw std::runtime_error("'" + pDirPath + "' gives no folder name");
        entry.name = pParentPath + dirName;
        entry.isDirectory = true;
        entry.time = std::time(nullptr);
        if (pCB && !pCB->OnPreZip(entry)) return true;
        pZipOutputStream.AddFolder(entry.name);
        // A file that fails is logged, named to the caller (ZipFile does both) and left out; the
        // folder goes on.
        for (const fs::path& file : Listed(pDirPath, false))
            (void)ZipFile(file.string(), entry.name, pZipOutputStream, pCB);
    } catch (const DuplicateEntry&) {
        throw;
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string("[ZipDirectory]: ") + e.what());
        pZipOutputStream.Problem(pDirPath, e.what());
        return false;
    }
    // A folder whose subfolders cannot be listed raises to the caller.
    for (const fs::path& sub : Listed(pDirPath, true)) {
        if (!ZipDirectory(sub.string(), entry.name, pZipOutputStream, pCB)) return false;
    }
    pZipOutputStream.posted.push_back(entry);
    return true;
}

std::string ZipHelper::GetDirName(const std::string& pPath) {
    if (!fs::is_directory(pPath)) return "";
    std::string path = pPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    // The folder the path reaches gives the name: "D/.." or "." would otherwise name entries
    // ".." or "." (climbing out of the folder they unpack into).
    // Lexically, so that a folder reached through a symbolic link keeps the link's name.
    fs::path reached = fs::absolute(path).lexically_normal();
    std::string last = reached.filename().string();
    if (last.empty()) last = reached.parent_path().filename().string();
    return last.empty() ? "" : last + "/";
}

} // namespace Tolvik
