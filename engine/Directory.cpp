/*
 * Folder operations that query the filesystem through error codes, and turn a failed create or
 * delete into an IOException that names the path.
 */
#include "engine/Directory.h"

#include <filesystem>

#include "engine/File.h"

namespace engine {

namespace fs = std::filesystem;

bool Directory::Exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

void Directory::CreateDirectory(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // Looking for the folder itself as well means a normal return leaves one at that path.
    if (ec || !Exists(path)) throw IOException("Could not create folder '" + path + "': " + ec.message());
}

void Directory::Delete(const std::string& path, bool recursive) {
    if (!Exists(path)) return;
    std::error_code ec;
    if (recursive)
        fs::remove_all(path, ec);
    else
        fs::remove(path, ec);
    if (ec) throw IOException("Could not delete folder '" + path + "': " + ec.message());
}

} // namespace engine
