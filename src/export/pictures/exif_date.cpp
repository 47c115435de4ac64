#include "export/pictures/exif_date.h"

#include <cstring>
#include <string>

#include "export/pictures/tiff_structure.h"

namespace orvelta {
namespace {

// IFD0 and the Exif IFD.
constexpr uint16_t kMake = 0x010F;
constexpr uint16_t kModel = 0x0110;
constexpr uint16_t kOrientation = 0x0112;
constexpr uint16_t kExifIfdPointer = 0x8769;
constexpr uint16_t kGpsIfdPointer = 0x8825;
constexpr uint16_t kDateTimeOriginal = 0x9003;
constexpr uint16_t kOffsetTimeOriginal = 0x9011;
constexpr uint16_t kLensModel = 0xA434;
// The GPS IFD.
constexpr uint16_t kGpsLatitudeRef = 1;
constexpr uint16_t kGpsLatitude = 2;
constexpr uint16_t kGpsLongitudeRef = 3;
constexpr uint16_t kGpsLongitude = 4;
constexpr uint16_t kGpsAltitudeRef = 5;
constexpr uint16_t kGpsAltitude = 6;

constexpr uint16_t kAscii = 2;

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

// "+HH:MM" or "-HH:MM"; a camera that doesn't know writes blanks. No zone
// is further than 14 hours from UTC.
std::optional<std::string> parseOffset(const uint8_t* text) {
  int hours = 0, minutes = 0;
  if ((text[0] != '+' && text[0] != '-') || !digits(text + 1, 2, hours) || text[3] != ':' ||
      !digits(text + 4, 2, minutes) || hours > 14 || minutes > 59) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(text), 6);
}

// `length` less the bytes of a UTF-8 sequence a cut there leaves unfinished.
size_t withoutCutSequence(const uint8_t* text, size_t length) {
  size_t continuing = 0;
  while (continuing < 3 && continuing < length && (text[length - 1 - continuing] & 0xC0) == 0x80) ++continuing;
  if (continuing == length) return length;
  const uint8_t lead = text[length - 1 - continuing];
  const size_t needs = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xC0 && lead < 0xE0 ? 2 : 0;
  return needs > continuing + 1 ? length - 1 - continuing : length;
}

// An entry found, and where its values lie: found while the IFD's bytes
// are at hand, so that reading its values later costs no read of the IFD.
struct Found {
  TiffEntry entry;
  uint64_t at = UINT64_MAX;
};

// The first entry of each of `N` tags an IFD holds, found in one pass.
template <size_t N>
struct FirstEntries {
  Found entries[N];
  bool found[N] = {};

  FirstEntries(TiffIfd& ifd, const uint16_t (&tags)[N]) {
    TiffEntry entry;
    for (uint64_t i = 0; i < ifd.count() && ifd.entry(i, entry); ++i) {
      for (size_t t = 0; t < N; ++t) {
        if (entry.tag == tags[t] && !found[t]) {
          entries[t] = {entry, ifd.valuesAt(entry)};
          found[t] = true;
        }
      }
    }
  }
  const Found* operator[](size_t t) const { return found[t] && entries[t].at != UINT64_MAX ? &entries[t] : nullptr; }
};

// Reads the values of the entries FirstEntries found.
class Values {
 public:
  Values(HeaderBytes& bytes, const TiffLayout& layout) : bytes_(bytes), little_(layout.little) {}

  // The first value of a BYTE, SHORT, LONG or LONG8 entry (or an IFD
  // offset).
  bool number(const Found* found, uint64_t& value) {
    if (found == nullptr || found->entry.count == 0) return false;
    size_t size = 0;
    switch (found->entry.type) {
      case 1: case 7: size = 1; break;
      case 3: size = 2; break;
      case 4: case 13: size = 4; break;
      case 16: case 18: size = 8; break;
      default: return false;
    }
    FieldCursor fields(bytes_, found->at, found->at + size, little_);
    value = fields.number(size);
    return fields.ok();
  }

  // The first `count` values of a RATIONAL entry, numerator and denominator
  // each, into `parts` (2 * count of them).
  bool rationals(const Found* found, size_t count, uint32_t* parts) {
    if (found == nullptr || found->entry.type != 5 || found->entry.count < count) return false;
    FieldCursor fields(bytes_, found->at, found->at + 8 * count, little_);
    for (size_t i = 0; i < 2 * count; ++i) parts[i] = fields.u32();
    return fields.ok();
  }

  // The first `size` bytes of an ASCII entry of at least that many.
  const uint8_t* ascii(const Found* found, size_t size) {
    if (found == nullptr || found->entry.type != kAscii || found->entry.count < size) return nullptr;
    return bytes_.view(found->at, size);
  }

  // The text of an ASCII (or UTF-8, or UNDEFINED) entry up to its first
  // NUL and kExifTextMax bytes; of a longer one only what is kept is read.
  std::optional<std::string> text(const Found* found) {
    if (found == nullptr) return std::nullopt;
    const TiffEntry& entry = found->entry;
    if (entry.type != kAscii && entry.type != 7 && entry.type != 129) return std::nullopt;
    const size_t size = entry.count < kExifTextMax ? static_cast<size_t>(entry.count) : kExifTextMax;
    const uint8_t* text = size == 0 ? nullptr : bytes_.view(found->at, size);
    if (text == nullptr) return std::nullopt;
    size_t length = 0;
    while (length < size && text[length] != 0) ++length;
    if (length == size && entry.count > size) length = withoutCutSequence(text, length);
    if (length == 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text), length);
  }

 private:
  HeaderBytes& bytes_;
  bool little_;
};

enum MainTag { kMakeAt, kModelAt, kOrientationAt, kExifIfdAt, kGpsIfdAt, kDateAt, kOffsetAt, kLensAt };
constexpr uint16_t kMainTags[] = {kMake,          kModel,            kOrientation,        kExifIfdPointer,
                                  kGpsIfdPointer, kDateTimeOriginal, kOffsetTimeOriginal, kLensModel};

// Reads IFD0 or the Exif IFD into `facts`, keeping the fields found before;
// with `pointers` (IFD0) the Exif and GPS IFDs' offsets go there. With
// `dateOnly` just the date and the Exif IFD's offset.
void readMain(TiffIfd& ifd, Values& values, bool dateOnly, TExifFacts& facts, uint64_t* pointers) {
  const FirstEntries found(ifd, kMainTags);
  // The numbers first: they are mostly in the IFD's own entries.
  uint64_t value = 0;
  if (pointers != nullptr) {
    if (values.number(found[kExifIfdAt], value)) pointers[0] = value;
    if (!dateOnly && values.number(found[kGpsIfdAt], value)) pointers[1] = value;
  }
  if (!dateOnly && !facts.Orientation && values.number(found[kOrientationAt], value) && value >= 1 && value <= 8) {
    facts.Orientation = static_cast<int>(value);
  }
  if (!facts.Captured) {
    if (const uint8_t* text = values.ascii(found[kDateAt], 19)) facts.Captured = parseDate(text);
  }
  if (dateOnly) return;
  if (!facts.CapturedOffset) {
    if (const uint8_t* text = values.ascii(found[kOffsetAt], 6)) facts.CapturedOffset = parseOffset(text);
  }
  if (!facts.Make) facts.Make = values.text(found[kMakeAt]);
  if (!facts.Model) facts.Model = values.text(found[kModelAt]);
  if (!facts.LensModel) facts.LensModel = values.text(found[kLensAt]);
}

// Degrees, minutes and seconds as three RATIONALs, in decimal degrees.
std::optional<double> degreesOf(Values& values, const Found* found, double most) {
  uint32_t rationals[6];
  if (!values.rationals(found, 3, rationals)) return std::nullopt;
  double parts[3];
  for (int i = 0; i < 3; ++i) {
    if (rationals[2 * i + 1] == 0) return std::nullopt;
    parts[i] = static_cast<double>(rationals[2 * i]) / rationals[2 * i + 1];
  }
  if (parts[1] >= 60 || parts[2] >= 60) return std::nullopt;
  const double degrees = parts[0] + parts[1] / 60 + parts[2] / 3600;
  if (degrees > most) return std::nullopt;
  return degrees;
}

// `value` signed by its reference letter: `positive` or `negative` (in
// either case), anything else giving nothing.
std::optional<double> signedBy(std::optional<double> value, const uint8_t* letter, char positive, char negative) {
  if (!value || letter == nullptr) return std::nullopt;
  const int upper = *letter >= 'a' && *letter <= 'z' ? *letter - 'a' + 'A' : *letter;
  if (upper == positive) return *value;
  // Written "-0" it would read as a place of its own.
  if (upper == negative) return *value == 0 ? 0.0 : -*value;
  return std::nullopt;
}

enum GpsTag { kLatitudeRefAt, kLatitudeAt, kLongitudeRefAt, kLongitudeAt, kAltitudeRefAt, kAltitudeAt };
constexpr uint16_t kGpsTags[] = {kGpsLatitudeRef, kGpsLatitude,    kGpsLongitudeRef,
                                 kGpsLongitude,   kGpsAltitudeRef, kGpsAltitude};

void readGps(TiffIfd& ifd, Values& values, TExifFacts& facts) {
  const FirstEntries found(ifd, kGpsTags);
  uint64_t below = 0;
  const bool altitudeRef = values.number(found[kAltitudeRefAt], below);
  // Each value is read before the next is looked up: a view lasts until then.
  std::optional<double> latitude = degreesOf(values, found[kLatitudeAt], 90);
  latitude = signedBy(latitude, values.ascii(found[kLatitudeRefAt], 1), 'N', 'S');
  std::optional<double> longitude = degreesOf(values, found[kLongitudeAt], 180);
  longitude = signedBy(longitude, values.ascii(found[kLongitudeRefAt], 1), 'E', 'W');
  if (latitude && longitude) {
    facts.Latitude = latitude;
    facts.Longitude = longitude;
  }
  uint32_t altitude[2];
  if (!values.rationals(found[kAltitudeAt], 1, altitude) || altitude[1] == 0) return;
  // Without a reference the altitude is above the sea; a reference given
  // must be 0 or 1.
  if (found[kAltitudeRefAt] != nullptr && (!altitudeRef || below > 1)) return;
  const double metres = static_cast<double>(altitude[0]) / altitude[1];
  facts.Altitude = below == 1 && metres != 0 ? -metres : metres;
}

TExifFacts readBlock(HeaderBytes& bytes, uint64_t offset, bool dateOnly) {
  TExifFacts facts;
  const uint8_t* start = bytes.view(offset, 6);
  if (start != nullptr && std::memcmp(start, "Exif\0\0", 6) == 0) offset += 6;
  TiffLayout layout;
  if (!readTiffHeader(bytes, offset, layout)) return facts;
  uint64_t pointers[2] = {};  // the Exif IFD, the GPS IFD
  TiffIfd first(bytes, layout, layout.firstIfd);
  if (!first.ok()) return facts;
  Values values(bytes, layout);
  readMain(first, values, dateOnly, facts, pointers);
  if (dateOnly && facts.Captured) return facts;
  // An IFD pointed to again is not read again.
  const uint64_t exifIfd = pointers[0], gpsIfd = pointers[1];
  if (exifIfd != 0 && exifIfd != layout.firstIfd) {
    TiffIfd exif(bytes, layout, exifIfd);
    readMain(exif, values, dateOnly, facts, nullptr);
  }
  if (gpsIfd != 0 && gpsIfd != layout.firstIfd && gpsIfd != exifIfd) {
    TiffIfd gps(bytes, layout, gpsIfd);
    readGps(gps, values, facts);
  }
  return facts;
}

}  // namespace

TExifFacts readExifFacts(HeaderBytes& bytes, uint64_t offset) { return readBlock(bytes, offset, false); }

TExifFacts readExifFacts(const uint8_t* data, size_t size) {
  MemoryByteSource source(data, size);
  HeaderBytes bytes(source);
  return readExifFacts(bytes, 0);
}

bool readExif(HeaderBytes& bytes, uint64_t offset, ExifWanted wanted) {
  if (TExifFacts* facts = wanted.facts()) {
    *facts = readExifFacts(bytes, offset);
    return facts->Captured.has_value();
  }
  if (std::optional<TFileTime>* date = wanted.date()) {
    *date = readExifCaptureDate(bytes, offset);
    return date->has_value();
  }
  return false;
}

bool readExif(const uint8_t* data, size_t size, ExifWanted wanted) {
  MemoryByteSource source(data, size);
  HeaderBytes bytes(source);
  return readExif(bytes, 0, wanted);
}

std::optional<TFileTime> readExifCaptureDate(HeaderBytes& bytes, uint64_t offset) {
  return readBlock(bytes, offset, true).Captured;
}

std::optional<TFileTime> readExifCaptureDate(const uint8_t* data, size_t size) {
  MemoryByteSource source(data, size);
  HeaderBytes bytes(source);
  return readExifCaptureDate(bytes, 0);
}

}  // namespace orvelta
