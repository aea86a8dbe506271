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
    std::string data;        // stored as it is
    std::string fileComment; // in its central directory entry
    std::string before;      // bytes written before its local header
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
    return out + EndRecord(static_cast<uint32_t>(entries.size()),
                           static_cast<uint32_t>(out.size() - directory), directory);
}

// Where each part of a crafted archive starts.
struct Layout {
    std::string archive;
    uint32_t hidden = 0;    // the local header between the entries and the central directory
    uint32_t directory = 0; // the central directory
};

// One entry `name` holding print("good"), and a second local header of the same name holding
// print("evil") that the central directory does not list. With `fakeDirectory`, the central
// directory entry's file comment holds a second central directory listing only the hidden entry,
// followed by a second end record: a reader that takes the first end record it meets in the file's
// tail reads the evil one, while Info-ZIP reads print("good").
inline Layout TwoDirectories(const std::string& name, bool fakeDirectory) {
    const Entry good{name, "print(\"good\")", "", ""};
    const Entry evil{name, "print(\"evil\")", "", ""};
    Layout l;
    l.hidden = static_cast<uint32_t>(LocalHeader(good).size() + good.data.size());
    const std::string hidden = LocalHeader(evil) + evil.data;
    l.directory = l.hidden + static_cast<uint32_t>(hidden.size());
    Entry listed = good;
    if (fakeDirectory) {
        const uint32_t fakeAt = l.directory + 46 + static_cast<uint32_t>(good.name.size());
        const std::string fake = DirectoryEntry(evil, l.hidden);
        listed.fileComment = fake + EndRecord(1, static_cast<uint32_t>(fake.size()), fakeAt);
    }
    l.archive = Archive({listed}, hidden);
    return l;
}

} // namespace crafted
