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
// Only a file that is exactly one archive is accepted: its first entry starts the file, its
// central directory ends where the end record starts, and its comment ends the file (no data
// before or after the archive; no spanned or Zip64 archives).
//
// Keys are the 32-byte Ed25519 seed (private) and public key, written as Base64. The app build
// carries only the public key (BootSettings::hotUpdatePublicKey); the private key stays with the
// publisher. A key file holds one line: its label, one space, the key ("tolvik-ed25519-public
// <Base64>" or "tolvik-ed25519-private <Base64>"), so that one kind is never taken for the other.
//
// Any thread; nothing is kept between calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class BootPackageCheck {
public:
    static constexpr const char* kCommentPrefix = "tolvik-ed25519:";
    static constexpr const char* kPublicKeyLabel = "tolvik-ed25519-public";
    static constexpr const char* kPrivateKeyLabel = "tolvik-ed25519-private";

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

    // The signed package made of `archive`, an archive with an empty comment. Throws
    // std::invalid_argument naming what is wrong when the archive or the key is not fit.
    static std::string Sign(std::string archive, const std::string& privateKey);

    // Nothing when `package` is a package signed with the private key of `publicKey`; otherwise
    // why it is refused.
    static std::optional<std::string> Refusal(std::string_view package, const std::string& publicKey);
    // The same without a copy of the package: two bytes of `package` are changed while the
    // signature is checked and put back before it returns.
    static std::optional<std::string> Refusal(std::string& package, const std::string& publicKey);
};
