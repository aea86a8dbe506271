// The check a downloaded hot-update package must pass before the boot scene unpacks it, and the
// signing that makes a package pass it. The package carries scripts and bundles that the game
// loads and runs, so only a package signed by its publisher is accepted.
//
// A package is one ordinary zip archive whose comment holds an Ed25519 signature (RFC 8032):
//
//   comment    "tolvik-ed25519:" followed by the 64 signature bytes in Base64 (88 characters)
//   signed     the archive with an empty comment: every byte of the file up to the end of its
//              end-of-central-directory record, with that record's comment length set to 0
//
// so any zip tool still reads a signed package, and signing a fresh archive only appends to it.
// Only a file that is exactly one archive is accepted: its first entry starts the file, each entry
// starts where the one before it ends, the central directory starts where the last entry ends and
// ends where the end record starts, and the end record's comment ends the file (no data before,
// between or after the parts of the archive; no spanned or Zip64 archives). Every entry's name
// lies under the top folder "hotupdate/" (the boot scene's hot-update folder): '/' between its
// parts, none of them empty, "." or "..", no backslash and no NUL, and no name twice.
//
// The public key must not be one of the points of small order of the curve (the all-zero or the
// identity encoding, for instance): with such a key a forged signature verifies.
//
// Keys are the 32-byte Ed25519 seed (private) and public key, written as Base64. The app build
// carries only the public key (BootSettings::hotUpdatePublicKey); the private key stays with the
// publisher. A key file holds one line: its label, one space, the key ("tolvik-ed25519-public
// <Base64>" or "tolvik-ed25519-private <Base64>"), so that one kind is never taken for the other.
//
// Any thread; nothing is kept between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class BootPackageCheck {
public:
    static constexpr const char* kCommentPrefix = "tolvik-ed25519:";
    static constexpr const char* kPublicKeyLabel = "tolvik-ed25519-public";
    static constexpr const char* kPrivateKeyLabel = "tolvik-ed25519-private";
    // The package's top folder: every entry's name starts with it and "/".
    static constexpr const char* kTopFolder = "hotupdate";
    // The tail of a package that holds its end record and comment: TailRefusal needs no more.
    static constexpr size_t kTailSize = 22 + 0xFFFF;

    struct KeyPair {
        std::string privateKey; // Base64
        std::string publicKey;  // Base64
    };

    // A new key pair from the system's random source; throws std::runtime_error when it fails.
    static KeyPair GenerateKeyPair();
    // The public key of a private key; throws std::invalid_argument (without quoting the key) when
    // `privateKey` is not 32 bytes in Base64.
    static std::string PublicKeyOf(const std::string& privateKey);

    // The text of a key file: the label, a space, the key and a line end.
    static std::string KeyFileText(std::string_view label, const std::string& key);
    // The key held by the text of a key file with this label; nothing when the text is not one.
    static std::optional<std::string> KeyFromFileText(std::string_view text, std::string_view label);

    // One entry of a package's central directory, as the check read it.
    struct Entry {
        std::string name;
        uint64_t offset = 0; // of its local header
        uint64_t compressedSize = 0;
        uint64_t size = 0;
        uint32_t crc = 0;
        uint16_t method = 0;
    };
    // What the check read of an archive: its central directory in order, where that starts, and
    // the end record's comment.
    struct Directory {
        std::vector<Entry> entries;
        uint64_t directoryOffset = 0;
        std::string comment;
    };

    // Nothing when `publicKey` is a usable key; otherwise why not.
    static std::optional<std::string> KeyRefusal(const std::string& publicKey);

    // The archive layout of `file` (its parts and entry names as described above), or why the file
    // is not exactly one such archive. Nothing of the signature is checked.
    static std::variant<Directory, std::string> ReadDirectory(std::string_view file);

    // Nothing when the last bytes of a file of `fileSize` bytes (`tail`, at most kTailSize of them,
    // or the whole file when it is shorter) hold an end record whose comment ends the file and is a
    // signature of the right form; otherwise why the file is refused. Lets a reader refuse a file
    // before reading the rest of it.
    static std::optional<std::string> TailRefusal(std::string_view tail, uint64_t fileSize);

    // The signed package made of `archive`, an archive with an empty comment. Throws
    // std::invalid_argument naming what is wrong when the archive or the key is not fit.
    static std::string Sign(std::string archive, const std::string& privateKey);

    // Nothing when `package` is a package signed with the private key of `publicKey`, laid out as
    // described above; otherwise why it is refused. The signature is checked before the layout
    // is read. When accepted and `directory` is given, it receives what the check read.
    static std::optional<std::string> Refusal(std::string_view package, const std::string& publicKey,
                                              Directory* directory = nullptr);
    // The same without a copy of the package: two bytes of `package` are changed while the
    // signature is checked and put back before it returns.
    static std::optional<std::string> Refusal(std::string& package, const std::string& publicKey,
                                              Directory* directory = nullptr);
};
