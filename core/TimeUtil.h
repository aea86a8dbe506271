// Timestamps in seconds against the local-time epoch: 1970-01-01 00:00 UTC as the local clock
// showed it. Date and time values are on the local clock, in ticks of 100 ns.
//
//   double now = Tolvik::Common::Utils::TimeUtil::timestamp();
//   auto when = Tolvik::Common::Utils::TimeUtil::GetTime(1700000000);
//
// Both are reckoned on the local wall clock, so a timestamp differs from Unix time by however far
// the local offset from UTC has moved since 1970 (daylight saving time included).
#pragma once

#include <chrono>
#include <cstdint>
#include <ratio>

namespace Tolvik::Common::Utils {

class TimeUtil {
public:
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    // A date and time on the local clock.
    using DateTime = std::chrono::local_time<Ticks>;

    // The earliest and latest representable date and time: 0001-01-01 00:00 and
    // 9999-12-31 23:59:59.9999999.
    static DateTime MinValue();
    static DateTime MaxValue();

    // The current local date and time.
    static DateTime Now();
    // GetTimestamp(Now()).
    static double timestamp();
    // Seconds, with fraction, from the local-time epoch up to `time`.
    static double GetTimestamp(DateTime time);
    // The local-time epoch plus `timeStamp` whole seconds. Throws std::out_of_range when the result
    // lies outside MinValue()..MaxValue().
    static DateTime GetTime(int64_t timeStamp);
    // 1970-01-01 00:00 UTC on the local clock.
    static DateTime LocalEpoch();
};

} // namespace Tolvik::Common::Utils
