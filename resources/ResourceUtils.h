// Path constants and the one lookup rule for relative resource paths: the copy in the hot-update
// folder wins, the copy in the packaged data folder is the fallback (on Android read through the
// host's helper class, QuarnelAndroidPlugin). Also decrypts the DES-encrypted Lua script files.
//
// A relative resource path uses "/" as separator ("assetbundles/assetlist.txt"). One that is
// absolute or has a ".." segment would leave the content roots, and one that holds a NUL byte would
// name another file to the file system: such paths are refused with an error in the log and
// treated as files that exist nowhere. A bundle name reaches the file system only inside such a
// path, so the same refusal covers it. Every call looks at the file system anew. Main
// thread only (the static texts may be read from any thread while nothing writes them).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tolvik {

class ResourceUtils {
public:
    static inline std::string LuaPath = "Assets/Lua/";
    static inline std::string luaBundlePath = "Assets/LuaBundle/";
    static inline std::string dataConfigPath = "Assets/DataConfig/";
    static inline std::string dataEncryptPath = "Assets/DataEncrypt/";
    static inline std::string HotUpdateFolder = "hotupdate";

    static constexpr const char* AssetBundleFolder = "assetbundles";
    static constexpr const char* AssetBundleFileList = "assetlist.txt";

    // The writable data folder, "/", then HotUpdateFolder.
    static std::string HotUpdatePath();

    // The bytes of the hot-update copy, else of the packaged copy. Throws std::runtime_error when
    // neither exists; nothing when the Android helper cannot read a packaged file it reports.
    static std::optional<std::vector<uint8_t>> LoadBytes(const std::string& path);
    static bool FileExists(const std::string& path);
    // `inApp` is false only when the hot-update copy was found.
    static bool FileExists(const std::string& path, bool& inApp);
    // The full path of the copy the lookup selects, for engine bundle opens; empty when none exists.
    static std::string FullPathForAssetBundleApi(const std::string& path);
    static std::string FullPathForAssetBundleApi(const std::string& path, bool& inApp);
    static bool IsPackagedDataExists(const std::string& path);
    // The bytes of the packaged copy; throws std::runtime_error when there is none.
    static std::optional<std::vector<uint8_t>> LoadFromPackagedData(const std::string& path);

    // `path` as messages show it: a NUL byte written as \0, so that no line is cut short there.
    static std::string Printable(const std::string& path);

    // Every "\" becomes "/", then lower case over Unicode (UnicodeText):
    // Assets\UI\Main.png -> assets/ui/main.png.
    static std::string ConvertToABName(const std::string& assetPath);

    // DES-CBC with PKCS#7 padding; key and IV are the UTF-8 bytes of the first 8 characters of
    // `encryptKey`. Any failure (short key, a key that is not 8 bytes or is weak, data that are not
    // whole blocks, bad padding) gives back `data` unchanged. Never throws, never logs.
    static std::vector<uint8_t> DecryptLuaFile(const std::vector<uint8_t>& data,
                                               const std::string& encryptKey);

private:
    static bool IsInsideRoots(const std::string& path);
    static bool Refuse(const std::string& path); // logs the refusal; true when refused
    static std::string Join(const std::string& first, const std::string& second);
    static bool PackagedExists(const std::string& path);
    static std::optional<std::vector<uint8_t>> ReadPackaged(const std::string& path);
    static void NoteHotUpdateRead(const std::string& hotPath);
};

} // namespace Tolvik
