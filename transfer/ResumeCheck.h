// What a download handler may write of an answer to its Range request, and the throttle for the
// lines it logs about failed attempts.
//
// An answer is written only when it is the file the record describes, from the byte asked for:
// a 200 (the whole file: written from byte 0; a resume then starts the file again), or a 206 whose
// Content-Range starts at the byte asked for and states the record's totalSize as the file's
// length (and whose ETag, when both sides have one, is the one the file was started with). Any
// other answer (another status, a range from elsewhere, another file's length) fails the attempt
// before a byte is written.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace Tolvik {

// The validator to send as If-Range on a resume, from the headers of the answer that began the
// file: a strong ETag, else Last-Modified, else "" (then no If-Range is sent).
std::string ResumeValidator(const std::string& etag, const std::string& lastModified);

// Why an answer to a request from byte `from` must not be written: "" when it may be. `status` is
// the final status, `contentRange` and `etag` its headers, `validator` what was sent as If-Range.
std::string RefusalOf(long status, int64_t from, int64_t totalSize, const std::string& contentRange,
                      const std::string& etag, const std::string& validator);

// Lets a line through at most once per interval (the first always); counts the ones held back.
// Safe from any thread.
class LogThrottle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kInterval{1};

    // True when a line may be written now; `held` is then the number held back since the last.
    bool Allow(int& held) {
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        if (written_ && now - last_ < kInterval) {
            ++held_;
            return false;
        }
        written_ = true;
        last_ = now;
        held = held_;
        held_ = 0;
        return true;
    }

private:
    std::mutex mutex_;
    bool written_ = false;
    Clock::time_point last_{};
    int held_ = 0;
};

} // namespace Tolvik
