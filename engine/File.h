// File operations on ordinary paths (the writable data folder, the packaged data folder where it is
// a plain folder, temporary files). Paths inside an app package are read through AppPackage.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

class IOException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class File {
public:
    // True for an existing regular file (a folder is not a file).
    static bool Exists(const std::string& path);
    // Throw IOException naming the path when the file cannot be read or written.
    static std::vector<uint8_t> ReadAllBytes(const std::string& path);
    // The whole file, or nothing when the path names no regular file (none there, a folder, a
    // pipe); the file is opened and read once, with no look-up before. Throws IOException naming
    // the path when a file that is there cannot be read.
    static std::optional<std::vector<uint8_t>> ReadIfPresent(const std::string& path);
    static std::string ReadAllText(const std::string& path);
    static void WriteAllBytes(const std::string& path, std::span<const uint8_t> bytes);
    static void WriteAllText(const std::string& path, const std::string& text);
    // Removes the file; no error when there is none.
    static void Delete(const std::string& path);
};

} // namespace engine
