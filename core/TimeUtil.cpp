/*
 * Measures local dates against one origin, what the local clock showed at Unix time 0. Now and
 * LocalEpoch both go through LocalWallClock, so GetTimestamp and GetTime count from the same zone
 * rules. The origin is worked out again on each call.
 */
#include "core/TimeUtil.h"

#include <ctime>
#include <stdexcept>
#include <string>

namespace Tolvik::Common::Utils {

namespace {

using namespace std::chrono;

// The local wall-clock date and time of the Unix time `unixSeconds` plus `subsecond`.
TimeUtil::DateTime LocalWallClock(std::time_t unixSeconds, TimeUtil::Ticks subsecond) {
    std::tm tm{};
    if (!::localtime_r(&unixSeconds, &tm))
        throw std::runtime_error("the local time of a Unix time is unknown");
    // tm_year counts from 1900 and tm_mon from 0: January 1970 arrives as 70 and 0.
    local_days day{year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday};
    return TimeUtil::DateTime{day} + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec} + subsecond;
}

} // namespace

TimeUtil::DateTime TimeUtil::MinValue() { return DateTime{local_days{year{1} / 1 / 1}}; }

TimeUtil::DateTime TimeUtil::MaxValue() { return DateTime{local_days{year{10000} / 1 / 1}} - Ticks{1}; }

TimeUtil::DateTime TimeUtil::LocalEpoch() { return LocalWallClock(0, Ticks{0}); }

TimeUtil::DateTime TimeUtil::Now() {
    std::timespec ts{};
    std::timespec_get(&ts, TIME_UTC);
    return LocalWallClock(ts.tv_sec, duration_cast<Ticks>(nanoseconds{ts.tv_nsec}));
}

double TimeUtil::timestamp() { return GetTimestamp(Now()); }

double TimeUtil::GetTimestamp(DateTime time) { return duration<double>(time - LocalEpoch()).count(); }

TimeUtil::DateTime TimeUtil::GetTime(int64_t timeStamp) {
    int64_t epoch = LocalEpoch().time_since_epoch().count();
    int64_t ticks = 0;
    // Overflow is caught before the range test, since a wrapped product or sum could land inside
    // the valid dates. One second is 10,000,000 ticks.
    if (__builtin_mul_overflow(timeStamp, Ticks::period::den, &ticks) ||
        __builtin_add_overflow(epoch, ticks, &ticks) || ticks < MinValue().time_since_epoch().count() ||
        ticks > MaxValue().time_since_epoch().count())
        throw std::out_of_range("the timestamp " + std::to_string(timeStamp) +
                                " is beyond the dates a DateTime can hold");
    return DateTime{Ticks{ticks}};
}

} // namespace Tolvik::Common::Utils
