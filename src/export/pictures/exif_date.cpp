#include "export/pictures/exif_date.h"

#include <cstring>

#include "export/pictures/tiff_structure.h"

namespace orvelta {
namespace {

constexpr uint16_t kDateTimeOriginal = 0x9003;
constexpr uint16_t kExifIfdPointer = 0x8769;

bool digits(const uint8_t* text, int count, int& value) {
  value = 0;
  for (int i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// "YYYY:MM:DD HH:MM:SS"; cameras without a set clock write blanks or zeros.
// A day the month does not have (31 April, 29 February 2005) is no date:
// written, it would show a day that never was.
std::optional<TFileTime> parseDate(const uint8_t* text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digits(text, 4, year) || !digits(text + 5, 2, month) || !digits(text + 8, 2, day) ||
      !digits(text + 11, 2, hour) || !digits(text + 14, 2, minute) || !digits(text + 17, 2, second)) {
    return std::nullopt;
  }
  if (year == 0 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return std::nullopt;
  }
  TFileTime time;
  time.year = year;
  time.month = month;
  time.day = day;
  time.hour = hour;
  time.minute = minute;
  time.second = second;
  return time;
}

// The date of the DateTimeOriginal entry of `ifd`, and the Exif IFD's
// offset when the IFD points to one.
std::optional<TFileTime> dateIn(HeaderBytes& bytes, TiffIfd& ifd, uint64_t* exifIfd) {
  TiffEntry entry;
  for (uint64_t i = 0; i < ifd.count() && ifd.entry(i, entry); ++i) {
    if (entry.tag == kExifIfdPointer && exifIfd != nullptr) {
      if (!ifd.number(entry, 0, *exifIfd)) *exifIfd = 0;
    } else if (entry.tag == kDateTimeOriginal && entry.type == 2 && entry.count >= 19) {
      const uint64_t at = ifd.valuesAt(entry);
      const uint8_t* text = at == UINT64_MAX ? nullptr : bytes.view(at, 19);
      if (text != nullptr) return parseDate(text);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<TFileTime> readExifCaptureDate(HeaderBytes& bytes, uint64_t offset) {
  const uint8_t* start = bytes.view(offset, 6);
  if (start != nullptr && std::memcmp(start, "Exif\0\0", 6) == 0) offset += 6;
  TiffLayout layout;
  if (!readTiffHeader(bytes, offset, layout)) return std::nullopt;
  uint64_t exifIfd = 0;
  TiffIfd first(bytes, layout, layout.firstIfd);
  if (!first.ok()) return std::nullopt;
  if (std::optional<TFileTime> date = dateIn(bytes, first, &exifIfd)) return date;
  if (exifIfd == 0) return std::nullopt;
  TiffIfd exif(bytes, layout, exifIfd);
  if (!exif.ok()) return std::nullopt;
  return dateIn(bytes, exif, nullptr);
}

std::optional<TFileTime> readExifCaptureDate(const uint8_t* data, size_t size) {
  MemoryByteSource source(data, size);
  HeaderBytes bytes(source);
  return readExifCaptureDate(bytes, 0);
}

}  // namespace orvelta
