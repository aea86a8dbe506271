/*
 * Builds download records and rolls a record and its target file back together when a response
 * proves too long.
 */
#include "transfer/DownloadInfo.h"

#include "engine/Application.h"
#include "engine/Debug.h"

#include <filesystem>

namespace Tolvik {

// The cut is purely textual: "a/b.zip?v=2" gives "b.zip?v=2", and "a/" gives an empty name.
std::string DownloadInfo::NameOf(const std::string& url) {
    size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

DownloadInfo::DownloadInfo(const std::string& u)
    : name(NameOf(u)), url(u),
      path((std::filesystem::path(engine::Application::persistentDataPath()) / NameOf(u)).string()) {}

DownloadInfo::DownloadInfo(const std::string& u, const std::string& p) : name(NameOf(u)), url(u), path(p) {}

DownloadInfo::DownloadInfo(const std::string& n, const std::string& u, const std::string& p)
    : name(n), url(u), path(p) {}

DownloadInfo::DownloadInfo(const std::string& n, const std::string& u, const std::string& p, int64_t total)
    : name(n), url(u), path(p), totalSize(total) {}

void RefuseOversizedBody(DownloadInfo& info, int64_t keep) {
    // The file is cut first: if that throws, currentSize keeps its old value. With keep 40, both
    // the file and currentSize end at 40, where the next attempt resumes.
    std::filesystem::resize_file(info.path, static_cast<uintmax_t>(keep));
    info.currentSize = keep;
    engine::Debug::LogError("Refused the body of " + info.url + ": it holds more than the " +
                            std::to_string(info.totalSize.load()) + " bytes of its record");
}

} // namespace Tolvik
