// One file of a download: where it comes from, where it goes and how much of it is in.
//
//   auto info = std::make_shared<Tolvik::DownloadInfo>("https://cdn.example.com/hotupdate.zip");
//   // info->path is <writable data folder>/hotupdate.zip
//
// The caller keeps the record; the download handlers hold the same record and write currentSize
// into it as bytes arrive. The two sizes may be written by a worker thread while the main thread
// reads them, so they are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace Tolvik {

class DownloadInfo {
public:
    // name: the part of `url` after its last "/"; path: the writable data folder joined with name.
    explicit DownloadInfo(const std::string& url);
    DownloadInfo(const std::string& url, const std::string& path);
    DownloadInfo(const std::string& name, const std::string& url, const std::string& path);
    DownloadInfo(const std::string& name, const std::string& url, const std::string& path, int64_t totalSize);

    // The part of `url` after its last "/", or the whole of it when it holds none.
    static std::string NameOf(const std::string& url);

    std::string name;
    std::string url;
    std::string path;
    // Size of the whole file in bytes; 0 means not known.
    std::atomic<int64_t> totalSize{0};
    // Bytes already in the target file.
    std::atomic<int64_t> currentSize{0};
};

// Refuses a response body that holds more than the record's totalSize: the bytes it wrote go
// (the target is cut back to the `keep` bytes it held before the response, and currentSize follows)
// and the refusal is logged. The transfer then ends in error and is retried like one that met an
// error status. Throws the file system's errors.
void RefuseOversizedBody(DownloadInfo& info, int64_t keep);

} // namespace Tolvik
