/*
 * Reads whole files through POSIX descriptors and writes them through an output stream, reporting
 * failures as IOException with the path. ReadIfPresent does the reading for the other read
 * methods: ReadAllBytes turns its empty result into an exception, and ReadAllText copies those
 * bytes into a string without decoding them.
 */
#include "engine/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace engine {

namespace fs = std::filesystem;

bool File::Exists(const std::string& path) {
    // One stat of the path as given, without building a filesystem path of it first.
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts as one.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

// Closes the descriptor on every way out, exceptions included. Create it only once open has
// succeeded.
struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

} // namespace

std::optional<std::vector<uint8_t>> File::ReadIfPresent(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    // Non-blocking, so that opening a pipe does not wait for a writer; it is then refused below
    // as not a regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // These errors mean the path leads to no file, which is a normal answer here. Others, such
        // as EACCES, are thrown.
        if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG || errno == ELOOP)
            return std::nullopt;
        throw IOException("Could not open file '" + path + "'.");
    }
    FdCloser closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw IOException("Could not read file '" + path + "'.");
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    // The size is fixed here, so bytes appended later are not read.
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            // A signal interrupted the call before any data came; try again. Short reads are
            // normal too: if 60 of 100 bytes arrive, the next read asks for 40 at offset 60.
            if (errno == EINTR) continue;
            throw IOException("Could not read file '" + path + "'.");
        }
        if (n == 0) break; // the file shrank since it was opened
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

std::vector<uint8_t> File::ReadAllBytes(const std::string& path) {
    std::optional<std::vector<uint8_t>> bytes = ReadIfPresent(path);
    if (!bytes) throw IOException("Could not find file '" + path + "'.");
    return std::move(*bytes);
}

std::string File::ReadAllText(const std::string& path) {
    std::vector<uint8_t> bytes = ReadAllBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void File::WriteAllBytes(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw IOException("Could not open file '" + path + "' for writing.");
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw IOException("Could not write file '" + path + "'.");
}

void File::WriteAllText(const std::string& path, const std::string& text) {
    // The explicit size keeps embedded zero bytes in the output.
    WriteAllBytes(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void File::Delete(const std::string& path) {
    std::error_code ec;
    // A folder or a missing path fails the first test and is left alone. The error_code overloads
    // report through ec instead of throwing filesystem_error.
    if (fs::is_regular_file(path, ec) && !fs::remove(path, ec))
        throw IOException("Could not delete file '" + path + "': " + ec.message());
}

} // namespace engine
