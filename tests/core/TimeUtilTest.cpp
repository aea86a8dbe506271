#include "core/TimeUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using namespace std::chrono;
using Tolvik::Common::Utils::TimeUtil;

// Sets the process's time zone for one test (a POSIX rule, so no zone database is needed).
class TimeZone {
public:
    explicit TimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

TimeUtil::DateTime At(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
    return TimeUtil::DateTime{local_days{year{y} / mo / d}} + hours{h} + minutes{mi} + seconds{s};
}

TEST(TimeUtilTest, EpochIsMidnightUtcOnTheLocalClock) {
    {
        TimeZone tz("UTC0");
        EXPECT_EQ(TimeUtil::GetTime(0), At(1970, 1, 1));
    }
    {
        TimeZone tz("XST-3"); // three hours east of UTC
        EXPECT_EQ(TimeUtil::GetTime(0), At(1970, 1, 1, 3));
        EXPECT_EQ(TimeUtil::LocalEpoch(), At(1970, 1, 1, 3));
    }
    {
        TimeZone tz("YST5"); // five hours west
        EXPECT_EQ(TimeUtil::GetTime(0), At(1969, 12, 31, 19));
    }
}

TEST(TimeUtilTest, GetTimestampUndoesGetTimeForWholeSeconds) {
    TimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
    for (int64_t s : {int64_t{0}, int64_t{86400}, int64_t{-86400}, int64_t{1700000000}, int64_t{4102444800}})
        EXPECT_EQ(TimeUtil::GetTimestamp(TimeUtil::GetTime(s)), static_cast<double>(s)) << s;
}

TEST(TimeUtilTest, TimestampsAreReckonedOnTheLocalWallClock) {
    // Summer time is one hour ahead of the offset the zone had on 1970-01-01, so the wall-clock
    // difference is one hour more than the Unix time of the same instant.
    TimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
    const double unixAtNoonUtc = 1625140800; // 2021-07-01 12:00 UTC, 14:00 local summer time
    EXPECT_EQ(TimeUtil::GetTimestamp(At(2021, 7, 1, 14)), unixAtNoonUtc + 3600);
    EXPECT_EQ(TimeUtil::GetTimestamp(At(2021, 1, 1, 13)), 1609502400.0); // winter: Unix time
    EXPECT_DOUBLE_EQ(TimeUtil::GetTimestamp(At(1970, 1, 1, 1) + milliseconds{1500}), 1.5);
}

TEST(TimeUtilTest, TimestampFollowsTheCurrentTime) {
    TimeZone tz("UTC0");
    double before = static_cast<double>(std::time(nullptr));
    double now = TimeUtil::timestamp();
    double after = static_cast<double>(std::time(nullptr)) + 1;
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

TEST(TimeUtilTest, TimesBeyondTheRepresentableDatesAreRefused) {
    TimeZone tz("UTC0");
    EXPECT_EQ(TimeUtil::GetTime(253402300799), At(9999, 12, 31, 23, 59, 59));
    EXPECT_EQ(TimeUtil::GetTime(-62135596800), At(1, 1, 1));
    for (int64_t s : {int64_t{253402300800}, int64_t{-62135596801}, INT64_MAX, INT64_MIN})
        EXPECT_THROW(TimeUtil::GetTime(s), std::out_of_range) << s;
}

} // namespace
