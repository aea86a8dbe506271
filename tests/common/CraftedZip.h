// Zip archives written byte by byte, for packages that no zip tool would make: stored entries
// with any names, extra bytes between the parts, file comments in the central directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

namespace crafted {

inline void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
inline uint32_t Crc(const std::string& data) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

struct Entry {
    std::string name;
    std::string data;         // stored as it is
    std::string fileComment;  // in its central directory entry
    std::string before;       // bytes written before its local header
};

inline std::string LocalHeader(const Entry& e) {
    std::string out;
    Put32(out, 0x04034b50);
    Put16(out, 10);
    Put16(out, 0); // flags
    Put16(out, 0); // stored
    Put16(out, 0);
    Put16(out, 0x21);
    Put32(out, Crc(e.data));
    Put32(out, static_cast<uint32_t>(e.data.size()));
    Put32(out, static_cast<uint32_t>(e.data.size()));
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, 0);
    return out + e.name;
}

inline std::string DirectoryEntry(const Entry& e, uint32_t offset) {
    std::string out;
    Put32(out, 0x02014b50);
    Put16(out, 0x031E);
    Put16(out, 10);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0x21);
    Put32(out, Crc(e.data));
    Put32(out, static_cast<uint32_t>(e.data.size()));
    Put32(out, static_cast<uint32_t>(e.data.size()));
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(e.fileComment.size()));
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, offset);
    return out + e.name + e.fileComment;
}

inline std::string EndRecord(uint32_t entries, uint32_t directorySize, uint32_t directoryOffset,
                             uint32_t commentLength = 0) {
    std::string out;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, entries);
    Put16(out, entries);
    Put32(out, directorySize);
    Put32(out, directoryOffset);
    Put16(out, commentLength);
    return out;
}

// An archive of the entries with an empty comment; `beforeDirectory` goes between the last entry
// and the central directory.
inline std::string Archive(const std::vector<Entry>& entries, const std::string& beforeDirectory = "") {
    std::string out;
    std::vector<uint32_t> offsets;
    for (const Entry& e : entries) {
        out += e.before;
        offsets.push_back(static_cast<uint32_t>(out.size()));
        out += LocalHeader(e) + e.data;
    }
    out += beforeDirectory;
    const uint32_t directory = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < entries.size(); ++i)
        out += DirectoryEntry(entries[i], offsets[i]);
    return out + EndRecord(static_cast<uint32_t>(entries.size()), static_cast<uint32_t>(out.size() - directory),
                           directory);
}

} // namespace crafted
