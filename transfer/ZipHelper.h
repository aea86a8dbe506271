// Zip archives: unpack an archive (a file, bytes in memory or a stream) into a folder, and pack
// files and folders into one archive, with a caller's callback object asked before and told after
// each entry and once at the end.
//
//   struct Progress : Tolvik::ZipHelper::UnzipCallback { ... };
//   Progress cb;
//   bool ok = Tolvik::ZipHelper::UnzipFile(writable + "/hotupdate.zip", writable, "", &cb);
//
// Everything runs on the calling thread, callbacks included; nothing is kept between calls.
// An archive is opened with the ZIP library's consistency checks: its end record's comment must
// reach the end of the file and every local header must agree with its central directory entry,
// so the unpack reads the archive that a reader of the whole file sees (not a second directory
// hidden in a comment).
// Unpacking never writes outside the output folder: an entry whose name is rooted or climbs out of
// it with ".." is refused and fails the unpack; a symbolic link already in the folder is replaced
// (by the entry's file, or by a real folder for a folder entry), never written through, and a
// file entry behind one is refused. An archive that names one target twice is refused before
// anything is written. Each file entry is written to a temporary name beside its target and
// renamed over it once whole and checked: an entry whose data fails (a CRC error, a wrong
// password, damaged or cut data, more or fewer bytes than it declares, a write error) fails the
// unpack and leaves the old file at its target as it was; the entries before it stay. The size
// OnPreUnzip sees is the size that is written.
//
// Packing reads each file from its path while the archive is written, through the ZIP library's
// buffer, so memory stays near one buffer whatever the files' sizes. A file that has changed
// since it was added (another length or modification time, another file at its path) fails the
// zip with a "[Zip]: " error line; OnPostZip is raised only once the archive is written and holds
// the entries. Two items that give one entry name (two files of one name, a folder listed twice)
// are refused: the zip ends there with a "[Zip]: " error line and false.
#pragma once

#include <cstdint>
#include <ctime>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tolvik {

// One entry of an archive as the callbacks see it.
struct ZipEntry {
    std::string name; // "/" between folder levels; a folder's name ends with "/"
    bool isDirectory = false;
    uint64_t size = 0;
    std::time_t time = 0;

    bool IsFile() const { return !isDirectory; }
    bool IsDirectory() const { return isDirectory; }
};

// One entry of an archive's central directory as the ZIP library read it on opening.
struct ZipDirectoryEntry {
    std::string name; // as the unpack names it
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint32_t crc = 0;
    uint16_t method = 0; // 0 stored, 8 deflated
};

// A file or folder that a zip could not add (left out, or the item that failed it), with why; an
// empty path for a failure of the archive as a whole.
struct ZipProblem {
    std::string path;
    std::string reason;
};

class ZipHelper {
public:
    class UnzipCallback {
    public:
        virtual ~UnzipCallback() = default;
        // False skips the entry.
        virtual bool OnPreUnzip(const ZipEntry& entry) = 0;
        // After a file entry's data is written, while its file is still open.
        virtual void OnPostUnzip(const ZipEntry& entry) = 0;
        // Once at the end of every unpack, with its result.
        virtual void OnFinished(bool result) = 0;
        // Once the archive is open, before any entry: its central directory in order and its
        // comment, as the unpack reads them. A text refuses the archive: the unpack fails with
        // that text logged and writes nothing. The default accepts.
        virtual std::optional<std::string> OnOpenArchive(const std::vector<ZipDirectoryEntry>& entries,
                                                         const std::string& comment) {
            (void)entries;
            (void)comment;
            return std::nullopt;
        }
    };

    class ZipCallback {
    public:
        virtual ~ZipCallback() = default;
        // False skips the entry (for a folder, everything inside it too).
        virtual bool OnPreZip(const ZipEntry& entry) = 0;
        // After a file entry, or after a folder entry and everything inside it.
        virtual void OnPostZip(const ZipEntry& entry) = 0;
        virtual void OnFinished(bool result) = 0;
    };

    ZipHelper() = delete;

    // Unpacks the archive at `pZipFilePath` into `pOutPath`. An empty password means none.
    static bool UnzipFile(const std::string& pZipFilePath, const std::string& pOutPath,
                          const std::string& pPassword, UnzipCallback* pCB);
    // Unpacks an archive held in memory; a null `pFileBytes` is refused.
    static bool UnzipFile(const std::vector<uint8_t>* pFileBytes, const std::string& pOutPath,
                          const std::string& pPassword, UnzipCallback* pCB);
    // Unpacks an archive read from a seekable stream. Once the arguments are accepted the stream
    // belongs to the call and is closed when it ends.
    static bool UnzipFile(std::unique_ptr<std::istream> pInputStream, const std::string& pOutPath,
                          const std::string& pPassword, UnzipCallback* pCB);

    // Packs the listed files and folders into a new archive at `pZipFilePath`, at compression
    // level `pZipLevel` (0 stores, 9 compresses most), encrypted with `pPassword` unless it is
    // empty. Throws std::runtime_error when the archive cannot be created or a folder's subfolders
    // cannot be listed; OnFinished is not called then. A file inside a folder that cannot be read
    // is logged and left out; `pProblems`, when given, receives each file left out and the item or
    // archive failure that ended the zip, in the order they happened.
    static bool Zip(const std::vector<std::string>* pFileOrDirArray, const std::string& pZipFilePath,
                    const std::string& pPassword, ZipCallback* pCB, int pZipLevel,
                    std::vector<ZipProblem>* pProblems = nullptr);

private:
    struct Writer;
    static bool ZipFile(const std::string& pFileName, const std::string& pParentPath,
                        Writer& pZipOutputStream, ZipCallback* pCB);
    static bool ZipDirectory(const std::string& pDirPath, const std::string& pParentPath,
                             Writer& pZipOutputStream, ZipCallback* pCB);
    static std::string GetDirName(const std::string& pPath);
};

} // namespace Tolvik
