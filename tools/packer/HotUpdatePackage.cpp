#include "tools/packer/HotUpdatePackage.h"

#include "app/BootPackageCheck.h"
#include "engine/File.h"
#include "tools/packer/ContentSpec.h"
#include "transfer/ZipHelper.h"

#include <atomic>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace packer {

namespace fs = std::filesystem;

namespace {

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// A fresh folder under the system's temporary folder, removed with everything in it.
class StagingFolder {
public:
    StagingFolder() {
        static std::atomic<int> counter{0};
        fs::path base = fs::temp_directory_path();
        for (;;) {
            path_ = base / ("tolvik-packer-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
            if (fs::create_directory(path_)) return;
        }
    }
    ~StagingFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Whether `path` lies inside `root` (both resolved) or is `root`.
bool Inside(const fs::path& path, const fs::path& root) {
    fs::path relative = path.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

// Walks `folder` as the zip will (links followed), refusing what a package may not hold.
void CheckFolder(const fs::path& folder, const fs::path& keyFile) {
    std::error_code ec;
    const fs::path root = fs::canonical(folder);
    std::optional<fs::path> key;
    if (!keyFile.empty()) {
        key = fs::canonical(keyFile, ec);
        if (ec) throw PackError("cannot resolve the key file " + Quoted(keyFile) + ": " + ec.message());
        if (Inside(*key, root))
            throw PackError("the private key file " + Quoted(keyFile) + " lies inside the folder " +
                            Quoted(folder) + " it would be packed with");
    }
    auto it = fs::recursive_directory_iterator(folder, fs::directory_options::follow_directory_symlink);
    for (; it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        if (it->is_symlink()) {
            fs::path target = fs::canonical(path, ec);
            if (ec) throw PackError(Quoted(path) + " is a link that leads nowhere");
            if (!Inside(target, root))
                throw PackError(Quoted(path) + " is a link that leads out of the folder");
            if (fs::is_directory(target) && Inside(fs::canonical(path.parent_path()), target))
                throw PackError(Quoted(path) + " is a link to a folder that holds it");
        }
        fs::file_status status = it->status();
        if (fs::is_directory(status)) continue;
        if (!fs::is_regular_file(status)) throw PackError(Quoted(path) + " is neither a file nor a folder");
        if (key && fs::equivalent(path, *key, ec)) throw PackError(Quoted(path) + " is the private key file");
    }
}

std::string ReadWhole(const fs::path& file) {
    try {
        return engine::File::ReadAllText(file.string());
    } catch (const engine::IOException& e) {
        throw PackError(e.what());
    }
}

// Writes a file that does not exist yet, with the given permissions.
void WriteNewFile(const fs::path& file, const std::string& text, mode_t mode) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        throw PackError("cannot create " + Quoted(file) + ": " + std::generic_category().message(errno));
    size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    bool ok = written == text.size() && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(file.c_str());
        throw PackError("cannot write " + Quoted(file));
    }
}

// The archive of `folder` under the top folder name, made by the project's zip code.
std::string ZipAsHotUpdate(const fs::path& folder) {
    StagingFolder stage;
    // The zip code names a folder's entries after the folder itself, so the folder is packed
    // through a link of the top folder's name.
    fs::path top = stage.Path() / HotUpdatePackage::kTopFolder;
    fs::create_directory_symlink(fs::absolute(folder), top);
    fs::path archive = stage.Path() / "unsigned.zip";
    std::vector<std::string> items{top.string()};
    std::vector<Tolvik::ZipProblem> problems;
    bool zipped = false;
    try {
        zipped = Tolvik::ZipHelper::Zip(&items, archive.string(), "", nullptr, HotUpdatePackage::kZipLevel,
                                        &problems);
    } catch (const std::exception& e) {
        throw PackError("cannot zip " + Quoted(folder) + ": " + e.what());
    }
    // A file left out fails the package too; each is named by the user's path, not the stage's.
    std::string why;
    for (const Tolvik::ZipProblem& p : problems) {
        std::string path = p.path;
        if (path.starts_with(top.string())) path = (folder / fs::path(path).lexically_relative(top)).string();
        std::string reason = p.reason;
        for (size_t at; (at = reason.find(top.string())) != std::string::npos;)
            reason.replace(at, top.string().size(), folder.string());
        why += (why.empty() ? "" : "; ") + (path.empty() ? reason : Quoted(path) + ": " + reason);
    }
    if (!zipped || !problems.empty())
        throw PackError("cannot zip " + Quoted(folder) + (why.empty() ? "" : ": " + why));
    return ReadWhole(archive);
}

} // namespace

void HotUpdatePackage::Write(const fs::path& folder, const fs::path& out, const std::string& privateKey,
                             const fs::path& keyFile) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw PackError(Quoted(folder) + " is not a folder");
    try {
        CheckFolder(folder, keyFile);
    } catch (const fs::filesystem_error& e) {
        throw PackError("cannot read the folder " + Quoted(folder) + ": " + e.what());
    }
    fs::path inside = fs::weakly_canonical(fs::absolute(out)).lexically_relative(fs::canonical(folder));
    if (!inside.empty() && *inside.begin() != "..")
        throw PackError("the package " + Quoted(out) + " may not be written inside the folder it packs");

    std::string package;
    std::string publicKey;
    try {
        package = BootPackageCheck::Sign(ZipAsHotUpdate(folder), privateKey);
        publicKey = BootPackageCheck::PublicKeyOf(privateKey);
    } catch (const std::invalid_argument& e) {
        throw PackError(e.what());
    }
    // The boot scene's own check, so a package that leaves here is one it accepts.
    if (std::optional<std::string> refusal = BootPackageCheck::Refusal(package, publicKey))
        throw PackError("the signed package fails its check: " + *refusal);

    if (out.has_parent_path()) fs::create_directories(out.parent_path(), ec);
    fs::path partial = out;
    partial += ".partial";
    fs::remove(partial, ec);
    WriteNewFile(partial, package, 0644);
    fs::rename(partial, out, ec);
    if (ec) {
        fs::remove(partial, ec);
        throw PackError("cannot write " + Quoted(out));
    }
}

void HotUpdatePackage::WriteKeyPair(const fs::path& privateFile, const fs::path& publicFile) {
    std::error_code ec;
    if (fs::absolute(privateFile).lexically_normal() == fs::absolute(publicFile).lexically_normal())
        throw PackError("the private and the public key file must differ");
    for (const fs::path& file : {privateFile, publicFile})
        if (fs::exists(fs::symlink_status(file, ec)))
            throw PackError(Quoted(file) + " exists; keygen never overwrites a key file");

    BootPackageCheck::KeyPair pair;
    try {
        pair = BootPackageCheck::GenerateKeyPair();
    } catch (const std::exception& e) {
        throw PackError(e.what());
    }
    WriteNewFile(privateFile,
                 BootPackageCheck::KeyFileText(BootPackageCheck::kPrivateKeyLabel, pair.privateKey), 0600);
    try {
        WriteNewFile(publicFile,
                     BootPackageCheck::KeyFileText(BootPackageCheck::kPublicKeyLabel, pair.publicKey), 0644);
    } catch (...) {
        fs::remove(privateFile, ec);
        throw;
    }
}

std::string HotUpdatePackage::ReadKeyFile(const fs::path& file, const std::string& label) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) throw PackError("no key file " + Quoted(file));
    std::optional<std::string> key = BootPackageCheck::KeyFromFileText(ReadWhole(file), label);
    if (!key)
        throw PackError(Quoted(file) + " is not a key file of the kind '" + label + "' (one line: '" + label +
                        " <32 bytes in Base64>', as tolvik-packer keygen writes it)");
    return *key;
}

} // namespace packer
