#include "platform/file_time.h"

#include <time.h>

#include <array>
#include <limits>

namespace orvelta {
namespace {

constexpr int64_t kSecondsPerHour = 3600;
constexpr int64_t kSecondsPerDay = 86400;

// Times more than about a billion years from 1970 are clamped to that bound.
// Nothing real is that old or that far ahead, the C library's broken-down time
// holds the year in an int, and the arithmetic below can then never overflow.
constexpr int64_t kSecondsLimit = 31556952LL * 1000000000LL;  // mean Gregorian years

// A UTC offset from the C library larger than this is not a time zone; it is
// clamped so that adding it to a time stays in range.
constexpr long kOffsetLimit = 2 * kSecondsPerDay;

int64_t floorDiv(int64_t value, int64_t divisor) {
  const int64_t quotient = value / divisor;
  return (value % divisor < 0) ? quotient - 1 : quotient;
}

// The local time's offset from UTC at `seconds`, or false when the C library
// can't say (time outside time_t or outside what localtime_r handles).
bool offsetAt(int64_t seconds, long& offset) {
  if (seconds < std::numeric_limits<time_t>::min() || seconds > std::numeric_limits<time_t>::max()) {
    return false;
  }
  const time_t t = static_cast<time_t>(seconds);
  struct tm broken {};
  if (localtime_r(&t, &broken) == nullptr) return false;
  offset = broken.tm_gmtoff;
  if (offset > kOffsetLimit) offset = kOffsetLimit;
  if (offset < -kOffsetLimit) offset = -kOffsetLimit;
  return true;
}

// localtime_r costs a time-zone table search per call, which shows when a run
// lists a hundred thousand files. Offsets change only at zone transitions, so
// the offset of a whole UTC hour is remembered once its first and last second
// agree (a transition inside the hour, or an hour the C library can't convert,
// is never remembered and each such time asks localtime_r itself).
//
// Direct-mapped by hour: files of one folder are mostly written within a few
// hours of each other, and a collision costs only two extra calls.
//
// The cache assumes the time zone is fixed for the process: the program reads
// TZ once at start. Code that changes TZ later calls resetLocalTimeCache().
// One cache per thread, so no locking is needed; a run uses one thread.
struct CachedHour {
  int64_t hour = std::numeric_limits<int64_t>::min();  // never a real hour: inputs are clamped
  long offset = 0;
};
constexpr size_t kCacheSize = 256;
thread_local std::array<CachedHour, kCacheSize> cache;

long localOffset(int64_t seconds) {
  const int64_t hour = floorDiv(seconds, kSecondsPerHour);
  CachedHour& slot = cache[static_cast<uint64_t>(hour) % kCacheSize];
  if (slot.hour == hour) return slot.offset;

  const int64_t first = hour * kSecondsPerHour;
  long atFirst = 0;
  long atLast = 0;
  if (offsetAt(first, atFirst) && offsetAt(first + kSecondsPerHour - 1, atLast) && atFirst == atLast) {
    slot.hour = hour;
    slot.offset = atFirst;
    return atFirst;
  }
  long exact = 0;
  return offsetAt(seconds, exact) ? exact : 0;
}

// Civil date of a day count since 1970-01-01 in the proleptic Gregorian
// calendar. Counting in 400-year eras of 146097 days keeps it exact for
// negative counts; the year is taken to start on 1 March so that the leap day
// falls at the end.
void civilFromDays(int64_t days, int64_t& year, int& month, int& day) {
  const int64_t shifted = days + 719468;  // days from 0000-03-01
  const int64_t era = floorDiv(shifted, 146097);
  const int64_t dayOfEra = shifted - era * 146097;                                             // 0..146096
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;  // 0..399
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);     // 0..365
  const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;                                    // 0..11
  day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

TFileTime localFileTime(int64_t secondsSinceEpoch) {
  int64_t seconds = secondsSinceEpoch;
  if (seconds > kSecondsLimit) seconds = kSecondsLimit;
  if (seconds < -kSecondsLimit) seconds = -kSecondsLimit;

  const int64_t local = seconds + localOffset(seconds);
  const int64_t days = floorDiv(local, kSecondsPerDay);
  const int64_t secondOfDay = local - days * kSecondsPerDay;

  TFileTime time;
  civilFromDays(days, time.year, time.month, time.day);
  time.hour = static_cast<int>(secondOfDay / 3600);
  time.minute = static_cast<int>(secondOfDay / 60 % 60);
  time.second = static_cast<int>(secondOfDay % 60);
  // The packed form of the years 1980 to 2107 keeps seconds in steps of two.
  if (time.year >= 1980 && time.year <= 2107) time.second &= ~1;
  return time;
}

void resetLocalTimeCache() { cache.fill(CachedHour{}); }

}  // namespace orvelta
