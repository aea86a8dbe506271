#include "engine/AppPackage.h"

#include <zip.h>

#include <filesystem>
#include <memory>
#include <mutex>

#include "engine/File.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDataFolder = "assets";

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};

struct Mounted {
    std::string path;                      // absolute
    std::unique_ptr<zip_t, ZipCloser> zip; // null for a folder package
};

std::mutex g_mutex;
std::unique_ptr<Mounted> g_mounted;

bool IsLiteralName(const std::string& relative) {
    if (relative.empty() || relative.front() == '/' || relative.front() == '\\') return false;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find_first_of("/\\", start);
        std::string_view part(relative.data() + start,
                              (end == std::string::npos ? relative.size() : end) - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

// With the lock held.
std::optional<std::vector<uint8_t>> ReadLocked(const Mounted& m, const std::string& relative,
                                               bool contentWanted) {
    if (!IsLiteralName(relative)) return std::nullopt;
    if (!m.zip) {
        std::string file = m.path + "/" + kDataFolder + "/" + relative;
        if (!contentWanted)
            return File::Exists(file) ? std::optional<std::vector<uint8_t>>(std::in_place) : std::nullopt;
        try {
            return File::ReadIfPresent(file);
        } catch (const IOException&) {
            return std::nullopt;
        }
    }
    std::string name = std::string(kDataFolder) + "/" + relative;
    zip_int64_t index = zip_name_locate(m.zip.get(), name.c_str(), 0);
    if (index < 0) return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m.zip.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE))
        return std::nullopt;
    if (!contentWanted) return std::vector<uint8_t>{};
    zip_file_t* f = zip_fopen_index(m.zip.get(), static_cast<zip_uint64_t>(index), 0);
    if (!f) return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(st.size));
    zip_int64_t got = bytes.empty() ? 0 : zip_fread(f, bytes.data(), bytes.size());
    zip_fclose(f);
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) return std::nullopt;
    return bytes;
}

} // namespace

bool AppPackage::Mount(const std::string& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    if (ec) return false;
    auto m = std::make_unique<Mounted>();
    m->path = abs.lexically_normal().generic_string();
    if (!m->path.empty() && m->path.size() > 1 && m->path.back() == '/') m->path.pop_back();
    if (fs::is_directory(abs, ec)) {
        // a folder laid out like a package
    } else if (fs::is_regular_file(abs, ec)) {
        int err = 0;
        zip_t* z = zip_open(m->path.c_str(), ZIP_RDONLY, &err);
        if (!z) return false;
        m->zip.reset(z);
    } else {
        return false;
    }
    std::lock_guard lock(g_mutex);
    g_mounted = std::move(m);
    return true;
}

void AppPackage::Unmount() {
    std::lock_guard lock(g_mutex);
    g_mounted.reset();
}

bool AppPackage::IsMounted() {
    std::lock_guard lock(g_mutex);
    return g_mounted != nullptr;
}

std::string AppPackage::DataUrl() {
    std::lock_guard lock(g_mutex);
    if (!g_mounted) return "";
    return "jar:file://" + g_mounted->path + "!/" + kDataFolder;
}

std::optional<std::string> AppPackage::RelativeToDataUrl(const std::string& fullPath) {
    std::string root = DataUrl();
    if (root.empty() || fullPath.size() <= root.size() + 1 || fullPath.compare(0, root.size(), root) != 0 ||
        fullPath[root.size()] != '/')
        return std::nullopt;
    return fullPath.substr(root.size() + 1);
}

bool AppPackage::Exists(const std::string& relativePath) {
    std::lock_guard lock(g_mutex);
    return g_mounted && ReadLocked(*g_mounted, relativePath, false).has_value();
}

std::optional<std::vector<uint8_t>> AppPackage::Read(const std::string& relativePath) {
    std::lock_guard lock(g_mutex);
    if (!g_mounted) return std::nullopt;
    return ReadLocked(*g_mounted, relativePath, true);
}

} // namespace engine
