#include "platform/file_time.h"

#include <windows.h>

#include <atomic>
#include <mutex>

#include "platform/file_time_win32.h"
#include "platform/text_win32.h"

namespace orvelta {
namespace {

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kEpochFrom1601 = 11644473600LL;  // seconds from 1601-01-01 to 1970-01-01
// What a FILETIME and a SYSTEMTIME can hold: 1601-01-01 to 30827-12-31.
constexpr int64_t kFirstSecond = -kEpochFrom1601;
constexpr int64_t kLastSecond = 910670515199LL;

// The zone every time is converted with, read once, as the Linux layer reads
// TZ once: asking Windows for it per file would cost a registry read each.
// Tests put another zone in place with useTimeZone().
struct Zone {
  std::mutex lock;
  std::atomic<bool> known{false};
  TIME_ZONE_INFORMATION info{};
};
Zone zone;

const TIME_ZONE_INFORMATION& currentZone() {
  if (!zone.known.load(std::memory_order_acquire)) {
    const std::lock_guard<std::mutex> hold(zone.lock);
    if (!zone.known.load(std::memory_order_relaxed)) {
      if (GetTimeZoneInformation(&zone.info) == TIME_ZONE_ID_INVALID) zone.info = TIME_ZONE_INFORMATION{};
      zone.known.store(true, std::memory_order_release);
    }
  }
  return zone.info;
}

}  // namespace

TFileTime localFileTimeFromTicks(uint64_t ticks) {
  FILETIME utcFile;
  utcFile.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  utcFile.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  if (!FileTimeToSystemTime(&utcFile, &utc)) return TFileTime{};
  // Each date gets the offset in force on that date (summer or winter time),
  // as on Linux. FileTimeToLocalFileTime would apply today's offset to every
  // date, and FileTimeToDosDateTime knows no year before 1980 or after 2107.
  // A time the zone can't move (the first or last hours Windows can hold)
  // stays in UTC.
  if (!SystemTimeToTzSpecificLocalTime(&currentZone(), &utc, &local)) local = utc;

  TFileTime time;
  time.year = local.wYear;
  time.month = local.wMonth;
  time.day = local.wDay;
  time.hour = local.wHour;
  time.minute = local.wMinute;
  time.second = local.wSecond;
  // The packed form of the years 1980 to 2107 keeps seconds in steps of two.
  if (time.year >= 1980 && time.year <= 2107) time.second &= ~1;
  return time;
}

TFileTime localFileTime(int64_t secondsSinceEpoch) {
  int64_t seconds = secondsSinceEpoch;
  if (seconds < kFirstSecond) seconds = kFirstSecond;
  if (seconds > kLastSecond) seconds = kLastSecond;
  return localFileTimeFromTicks(static_cast<uint64_t>(seconds + kEpochFrom1601) * kTicksPerSecond);
}

void resetLocalTimeCache() {
  const std::lock_guard<std::mutex> hold(zone.lock);
  zone.known.store(false, std::memory_order_release);
}

bool useTimeZone(const std::string& zoneKey) {
  std::wstring key;
  if (!toWide(zoneKey, key)) return false;
  key = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\\" + key;
  // The zone's rules as Windows keeps them: biases in minutes, then the
  // standard and daylight start dates.
  struct {
    LONG Bias;
    LONG StandardBias;
    LONG DaylightBias;
    SYSTEMTIME StandardDate;
    SYSTEMTIME DaylightDate;
  } rules{};
  DWORD size = sizeof rules;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"TZI", RRF_RT_REG_BINARY, nullptr, &rules, &size) !=
          ERROR_SUCCESS ||
      size != sizeof rules) {
    return false;
  }
  const std::lock_guard<std::mutex> hold(zone.lock);
  zone.info = TIME_ZONE_INFORMATION{};
  zone.info.Bias = rules.Bias;
  zone.info.StandardBias = rules.StandardBias;
  zone.info.DaylightBias = rules.DaylightBias;
  zone.info.StandardDate = rules.StandardDate;
  zone.info.DaylightDate = rules.DaylightDate;
  zone.known.store(true, std::memory_order_release);
  return true;
}

}  // namespace orvelta
