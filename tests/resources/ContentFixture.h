// Shared set-up of the resource tests: an engine whose packaged and writable data folders are fresh
// temporary folders, content packed into them with the packer's code, and a capture of the log.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/TolvikManager.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/File.h"
#include "resources/ScriptKey.h"
#include "tests/common/TempFolder.h"
#include "tools/packer/ContentPacker.h"

namespace restest {

namespace fs = std::filesystem;

using testcommon::TempFolder;

inline engine::Engine::Config ConfigFor(const TempFolder& packaged, const TempFolder& writable) {
    engine::Engine::Config c;
    c.packagedDataPath = packaged.Str();
    c.persistentDataPath = writable.Str();
    return c;
}

using testcommon::ReadFile;
using testcommon::WriteFile;

class ContentTest : public ::testing::Test {
protected:
    TempFolder packaged;
    TempFolder writable;
    engine::Engine eng{ConfigFor(packaged, writable)};
    engine::LogCapture log;

    fs::path HotUpdateRoot() const { return writable.Path() / "hotupdate"; }
    fs::path PackagedBundles() const { return packaged.Path() / "assetbundles"; }

    // Packs `content` into the packaged data folder (or another root).
    void Pack(const packer::ContentSpec& content, const fs::path& root, bool padding = false) {
        packer::ContentPacker::Pack(content, root, packer::PackOptions{padding});
    }
    void Pack(const packer::ContentSpec& content, bool padding = false) {
        Pack(content, packaged.Path(), padding);
    }

    Tolvik::TolvikManager& Hub() { return *Tolvik::TolvikManager::Instance(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            eng.RunFrame(0.016f);
    }
    int Errors(const std::string& text = "") const { return log.Count(engine::LogType::Error, text); }
    int Warnings(const std::string& text = "") const { return log.Count(engine::LogType::Warning, text); }
    int Infos(const std::string& text = "") const { return log.Count(engine::LogType::Log, text); }
    int Exceptions(const std::string& text = "") const { return log.Count(engine::LogType::Exception, text); }
};

} // namespace restest

namespace restest {

// A bundle of text assets whose content is their own path.
inline void AddTextBundle(packer::ContentSpec& spec, const std::string& name, std::vector<std::string> deps,
                          const std::vector<std::string>& paths) {
    packer::BundleSpec& b = spec.Bundle(name);
    b.dependencies = std::move(deps);
    for (const std::string& p : paths)
        spec.AddText(name, p, p);
}

// The content most tests use:
//   common: Assets/Common/Hello.txt (text "hello"), Assets/Common/Atlas.png (three textures)
//   ui -> common: Assets/UI/Panel.prefab (template "Panel"), Assets/UI/Icon.png (texture)
inline packer::ContentSpec BasicContent() {
    packer::ContentSpec spec;
    spec.AddText("common", "Assets/Common/Hello.txt", "hello");
    spec.Bundle("common").assets.push_back({"Assets/Common/Atlas.png",
                                            {{engine::AssetKind::Texture, "Atlas", {1}},
                                             {engine::AssetKind::Texture, "A", {2}},
                                             {engine::AssetKind::Texture, "B", {3}}}});
    packer::BundleSpec& ui = spec.Bundle("ui");
    ui.dependencies = {"common"};
    std::string panel = R"({"name": "Panel", "children": [{"name": "Title"}]})";
    spec.AddAsset("ui", "Assets/UI/Panel.prefab", engine::AssetKind::Template, {panel.begin(), panel.end()});
    spec.AddAsset("ui", "Assets/UI/Icon.png", engine::AssetKind::Texture, {9, 9});
    return spec;
}

} // namespace restest
