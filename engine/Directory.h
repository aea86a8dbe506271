// Folder operations on ordinary paths.
#pragma once

#include <string>

namespace engine {

class Directory {
public:
    static bool Exists(const std::string& path);
    // Creates the folder and any missing parents; throws IOException when it cannot.
    static void CreateDirectory(const std::string& path);
    // Removes the folder, with everything in it when `recursive`; no error when there is none.
    static void Delete(const std::string& path, bool recursive);
};

} // namespace engine
