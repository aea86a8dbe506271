/*
 * Resolves relative resource paths against the two content roots and reads or reports the file
 * found there. The public lookups pass the path to Refuse first; those that honour hot updates
 * then try the hot-update copy and fall through to PackagedExists or ReadPackaged, which choose
 * between the Android helper and the plain file system. These two helpers do not check the path
 * themselves, so a new public entry has to call Refuse before using them. DecryptLuaFile stands
 * apart from the lookup and works on bytes the caller already holds.
 */
#include "resources/ResourceUtils.h"

#include "core/TolvikManager.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/File.h"
#include "engine/UnicodeText.h"
#include "resources/BundleManager.h"
#include "resources/QuarnelAndroidPlugin.h"

#include <algorithm>
#include <nettle/cbc.h>
#include <nettle/des.h>

namespace Tolvik {

namespace {

bool OnAndroid() { return engine::Application::platform() == engine::RuntimePlatform::Android; }

[[noreturn]] void ThrowMissing(const std::string& path) {
    throw std::runtime_error("File does not exist in the packaged data folder: " + path);
}

} // namespace

std::string ResourceUtils::HotUpdatePath() {
    return engine::Application::persistentDataPath() + "/" + HotUpdateFolder;
}

std::string ResourceUtils::Join(const std::string& first, const std::string& second) {
    // Keeps a single slash at the joint: "a/" with "b" and "a" with "b" both give "a/b".
    if (!first.empty() && first.back() == '/') return first + second;
    return first + "/" + second;
}

bool ResourceUtils::IsInsideRoots(const std::string& path) {
    // The file system would read such a path only up to the NUL: another file than the one named.
    if (path.find('\0') != std::string::npos) return false;
    if (!path.empty() && (path.front() == '/' || path.front() == '\\')) return false;
#ifdef _WIN32
    if (path.size() >= 2 && path[1] == ':') return false; // a drive letter
#endif
    // Walks the segments between separators, with "\" counted as one on every platform. "ui/../x"
    // fails at its second segment, while "a..b" passes because only a segment that is exactly ".."
    // climbs. An empty path or a trailing slash yields an empty segment, which is accepted.
    size_t start = 0;
    for (;;) {
        size_t end = path.find_first_of("/\\", start);
        std::string_view part(path.data() + start, (end == std::string::npos ? path.size() : end) - start);
        if (part == "..") return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

bool ResourceUtils::Refuse(const std::string& path) {
    if (IsInsideRoots(path)) return false;
    engine::Debug::LogError("Refused the resource path '" + Printable(path) +
                            "': it is absolute, holds a NUL byte or leaves the content folders with \"..\"");
    return true;
}

void ResourceUtils::NoteHotUpdateRead(const std::string& hotPath) {
    BundleManager::Instance()->printMsg("读取热更目录文件:" + hotPath);
}

bool ResourceUtils::PackagedExists(const std::string& path) {
    // The Android helper takes the path relative to the packaged data; the file system needs the
    // root joined in front.
    if (OnAndroid()) return QuarnelAndroidPlugin::IsAssetExists(path);
    return engine::File::Exists(Join(engine::Application::packagedDataPath(), path));
}

std::optional<std::vector<uint8_t>> ResourceUtils::ReadPackaged(const std::string& path) {
    TolvikManager::Instance()->Debug("读取包内目录文件:" + path);
    if (!PackagedExists(path)) ThrowMissing(path);
    if (OnAndroid()) {
        std::optional<std::vector<uint8_t>> bytes = QuarnelAndroidPlugin::GetAssetBytes(path);
        // The helper reported the file but gave no bytes. That is logged and passed on as nothing,
        // so callers must tell it apart from the exception for a missing file.
        if (!bytes) TolvikManager::Instance()->Debug("没有读取到文件:" + path);
        return bytes;
    }
    return engine::File::ReadAllBytes(Join(engine::Application::packagedDataPath(), path));
}

std::optional<std::vector<uint8_t>> ResourceUtils::LoadBytes(const std::string& path) {
    // A refused path ends in the same exception as a missing file, after Refuse has logged the
    // reason.
    if (Refuse(path)) ThrowMissing(path);
    std::string hot = Join(HotUpdatePath(), path);
    if (engine::File::Exists(hot)) {
        NoteHotUpdateRead(hot);
        return engine::File::ReadAllBytes(hot);
    }
    return ReadPackaged(path);
}

std::optional<std::vector<uint8_t>> ResourceUtils::LoadFromPackagedData(const std::string& path) {
    if (Refuse(path)) ThrowMissing(path);
    return ReadPackaged(path);
}

bool ResourceUtils::FileExists(const std::string& path) {
    bool inApp;
    return FileExists(path, inApp);
}

bool ResourceUtils::FileExists(const std::string& path, bool& inApp) {
    // Set before any early return, so the caller's variable has a value on every path. It is also
    // true when the result is false, so it says nothing about existence on its own.
    inApp = true;
    if (Refuse(path)) return false;
    std::string hot = Join(HotUpdatePath(), path);
    if (engine::File::Exists(hot)) {
        NoteHotUpdateRead(hot);
        inApp = false;
        return true;
    }
    return PackagedExists(path);
}

std::string ResourceUtils::FullPathForAssetBundleApi(const std::string& path) {
    bool inApp;
    return FullPathForAssetBundleApi(path, inApp);
}

std::string ResourceUtils::FullPathForAssetBundleApi(const std::string& path, bool& inApp) {
    inApp = true;
    if (Refuse(path)) return "";
    std::string hot = Join(HotUpdatePath(), path);
    // Unlike FileExists, this lookup writes no hot-update line to the debug channel.
    if (engine::File::Exists(hot)) {
        inApp = false;
        return hot;
    }
    if (PackagedExists(path)) return Join(engine::Application::packagedDataPath(), path);
    return "";
}

bool ResourceUtils::IsPackagedDataExists(const std::string& path) {
    if (Refuse(path)) return false;
    return PackagedExists(path);
}

std::string ResourceUtils::Printable(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out;
}

std::string ResourceUtils::ConvertToABName(const std::string& assetPath) {
    std::string out = engine::UnicodeText::ToLower(assetPath);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::vector<uint8_t> ResourceUtils::DecryptLuaFile(const std::vector<uint8_t>& data,
                                                   const std::string& encryptKey) {
    // The first 8 characters make an 8-byte key only when all of them are ASCII: any other
    // character takes more than one byte in UTF-8, and a shorter text has fewer than 8.
    if (encryptKey.size() < DES_KEY_SIZE) return data;
    uint8_t key[DES_KEY_SIZE];
    for (size_t i = 0; i < DES_KEY_SIZE; ++i) {
        auto c = static_cast<unsigned char>(encryptKey[i]);
        if (c >= 0x80) return data;
        key[i] = c;
    }
    // PKCS#7 adds 1 to 8 bytes, so encrypted data are never empty and fill whole blocks, which
    // cbc_decrypt also requires.
    if (data.empty() || data.size() % DES_BLOCK_SIZE != 0) return data;
    des_ctx ctx;
    if (!des_set_key(&ctx, key)) return data; // a weak key
    std::vector<uint8_t> plain(data.size());
    uint8_t iv[DES_BLOCK_SIZE];
    // cbc_decrypt updates the IV buffer as it runs, so it gets a copy of the key bytes.
    std::copy(key, key + DES_BLOCK_SIZE, iv);
    cbc_decrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(des_decrypt), DES_BLOCK_SIZE, iv, data.size(),
                plain.data(), data.data());
    // The last byte gives the padding length. With 16 bytes ending in 3, bytes 13 to 15 must all
    // be 3 and 13 bytes remain. The range check also keeps the subtraction below from wrapping,
    // since plain holds at least one block of 8.
    const uint8_t pad = plain.back();
    if (pad == 0 || pad > DES_BLOCK_SIZE) return data;
    for (size_t i = plain.size() - pad; i < plain.size(); ++i)
        if (plain[i] != pad) return data;
    plain.resize(plain.size() - pad);
    return plain;
}

} // namespace Tolvik
