#include "engine/File.h"

#include <filesystem>
#include <fstream>

namespace engine {

namespace fs = std::filesystem;

bool File::Exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

std::vector<uint8_t> File::ReadAllBytes(const std::string& path) {
    if (!Exists(path)) throw IOException("Could not find file '" + path + "'.");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw IOException("Could not open file '" + path + "'.");
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0) throw IOException("Could not read file '" + path + "'.");
    in.seekg(0, std::ios::beg);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size))
        throw IOException("Could not read file '" + path + "'.");
    return bytes;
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
    WriteAllBytes(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void File::Delete(const std::string& path) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec) && !fs::remove(path, ec))
        throw IOException("Could not delete file '" + path + "': " + ec.message());
}

}  // namespace engine
