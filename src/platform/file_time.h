#pragma once

#include <cstdint>
#include <string>

namespace orvelta {

// A file's last modification time in local time. Inside the years 1980 to 2107
// it has the two-second resolution of the packed MS-DOS form the tables were
// designed around (seconds are even); outside them it holds the true time.
struct TFileTime {
  int64_t year = 1980;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
};

// Converts seconds since 1970-01-01 UTC to local time in the form above.
TFileTime localFileTime(int64_t secondsSinceEpoch);

// Forgets the UTC offsets localFileTime has remembered. The program reads the
// time zone once at start; whoever changes TZ afterwards (tests do) calls
// tzset() and then this.
void resetLocalTimeCache();

#ifdef _WIN32
// Windows reads its time zone from the system, not from TZ: this converts
// with the zone of the registry key `zoneKey` ("W. Europe Standard Time")
// until the next resetLocalTimeCache(). False when there is no such zone.
bool useTimeZone(const std::string& zoneKey);
#endif

}  // namespace orvelta
