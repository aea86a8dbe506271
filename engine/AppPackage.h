// The app package: on Android the packaged data folder lies inside it and is not a plain folder.
// The package is mounted from a zip file (an .apk) or from a folder laid out like one; its packaged
// data are the files under "assets/". Bundle opens (AssetBundle::LoadFromFile) read paths under
// DataUrl() from it, and the host helper stand-in answers from it. Thread-safe.
//
//   engine::AppPackage::Mount("/tmp/game.apk");
//   engine::Application::setPackagedDataPath(engine::AppPackage::DataUrl());
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class AppPackage {
public:
    // Mounts the package at `path` (a zip file or a folder), replacing any mounted one. False,
    // with nothing mounted, when `path` is neither.
    static bool Mount(const std::string& path);
    static void Unmount();
    static bool IsMounted();

    // "jar:file://<package path>!/assets": the packaged data folder as a path; empty when nothing
    // is mounted.
    static std::string DataUrl();
    // The part of `fullPath` after DataUrl() and "/", when `fullPath` lies under it.
    static std::optional<std::string> RelativeToDataUrl(const std::string& fullPath);

    // Files of the packaged data by relative path ("assetbundles/assetlist.txt"). Names are taken
    // literally, as a zip file stores them: "." and ".." segments and absolute paths name nothing.
    static bool Exists(const std::string& relativePath);
    static std::optional<std::vector<uint8_t>> Read(const std::string& relativePath);
};

} // namespace engine
