// The handler of one file of a DownloadAsyncOperation, and its states.
#pragma once

#include <cstdint>
#include <memory>

#include "transfer/DownloadInfo.h"

namespace Tolvik {

enum class DownloadState : int32_t {
    none = 0, // idle; may be started
    downloading = 1,
    error = 2, // the operation sets it back to none at its next poll and starts it again
    done = 3,
};

class IDownloadHandler {
public:
    virtual ~IDownloadHandler() = default;

    virtual std::shared_ptr<DownloadInfo> info() const = 0;
    virtual void setInfo(std::shared_ptr<DownloadInfo> info) = 0;
    virtual DownloadState state() const = 0;
    virtual void setState(DownloadState state) = 0;
    // currentSize / totalSize of the record.
    virtual float progress() const = 0;
    // Begins or resumes the transfer.
    virtual void Start() = 0;
    virtual void Cancel() = 0;

protected:
    static float ProgressOf(const DownloadInfo& info) {
        return static_cast<float>(static_cast<double>(info.currentSize.load()) /
                                  static_cast<double>(info.totalSize.load()));
    }
};

} // namespace Tolvik
