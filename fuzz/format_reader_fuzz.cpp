// Runs one header reader (chosen when the target is built: ORVELTA_READER)
// on arbitrary data, asking for the Exif facts too: every one, or the date
// alone, by the size of the input. Beyond crashes it traps when a result
// breaks the reader's contract (a size of 0 or less, an impossible date, an
// error that is not a PictureError naming the format), when it reads more
// than its budget, when its work (the fields it looks up) runs ahead of the
// bytes it read, or when reading in small chunks changes the outcome. The facts must keep their contract: texts of 1 to
// kExifTextMax bytes without a NUL, numbers finite and in range; and the
// Exif reader's date alone must be the date of its whole facts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "chunked_byte_source.h"
#include "export/pictures/byte_source.h"
#include "export/pictures/exif_date.h"
#include "export/pictures/gif_size.h"
#include "export/pictures/header_bytes.h"
#include "export/pictures/heif_size.h"
#include "export/pictures/jxl_size.h"
#include "export/pictures/png_size.h"
#include "export/pictures/tiff_size.h"
#include "export/pictures/webp_size.h"

namespace {

using namespace orvelta;

std::string dateText(const TFileTime& t) {
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 59) {
    __builtin_trap();
  }
  char text[48];
  std::snprintf(text, sizeof text, "%lld-%d-%d %d:%d:%d", static_cast<long long>(t.year), t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

// The facts as text, trapping on one that breaks its contract.
std::string factsText(const TExifFacts& facts) {
  std::string text;
  const auto word = [&text](const std::optional<std::string>& field) {
    if (!field) return;
    if (field->empty() || field->size() > kExifTextMax || field->find('\0') != std::string::npos) __builtin_trap();
    text += " [" + *field + "]";
  };
  const auto number = [&text](std::optional<double> value, double most) {
    if (!value) return;
    if (!std::isfinite(*value) || std::fabs(*value) > most) __builtin_trap();
    char digits[48];
    std::snprintf(digits, sizeof digits, " %.17g", *value);
    text += digits;
  };
  if (facts.Captured) text += " " + dateText(*facts.Captured);
  if (const std::optional<std::string>& offset = facts.CapturedOffset) {
    const std::string& o = *offset;
    if (o.size() != 6 || (o[0] != '+' && o[0] != '-') || o[3] != ':') __builtin_trap();
  }
  word(facts.CapturedOffset);
  word(facts.Make);
  word(facts.Model);
  word(facts.LensModel);
  if (facts.Orientation && (*facts.Orientation < 1 || *facts.Orientation > 8)) __builtin_trap();
  if (facts.Orientation) text += " turn " + std::to_string(*facts.Orientation);
  if (facts.Latitude.has_value() != facts.Longitude.has_value()) __builtin_trap();
  number(facts.Latitude, 90);
  number(facts.Longitude, 180);
  number(facts.Altitude, HUGE_VAL);
  return text;
}

// With `facts` set the readers are asked for every Exif fact, else for the
// date alone; the Exif reader alone always reads every fact.
TPictureSize readSize(HeaderBytes& bytes, ExifWanted exif, const char*& prefix, [[maybe_unused]] TExifFacts& facts) {
#if ORVELTA_READER == 1
  prefix = "PNG error: ";
  return ReadPngSize(bytes, exif);
#elif ORVELTA_READER == 2
  prefix = "GIF error: ";
  (void)exif;
  return ReadGifSize(bytes);
#elif ORVELTA_READER == 3
  prefix = "WebP error: ";
  return ReadWebpSize(bytes, exif);
#elif ORVELTA_READER == 4
  prefix = "TIFF error: ";
  return ReadTiffSize(bytes, exif);
#elif ORVELTA_READER == 5
  prefix = "HEIF error: ";
  return ReadHeifSize(bytes, exif);
#elif ORVELTA_READER == 6
  prefix = "JPEG XL error: ";
  return ReadJxlSize(bytes, exif);
#else
  // The Exif reader alone: never an error.
  (void)exif;
  prefix = "";
  facts = readExifFacts(bytes, 0);
  return {1, 1};
#endif
}

// The outcome as text, the date and the Exif facts among it, so that
// reading in chunks must not change them either.
std::string outcome(ByteSource& source, bool allFacts) {
  CountingByteSource counted(source);
  HeaderBytes bytes(counted);
  TExifFacts facts;
  const char* prefix = "";
  std::string result;
  try {
    const TPictureSize size =
        readSize(bytes, allFacts ? ExifWanted(&facts) : ExifWanted(&facts.Captured), prefix, facts);
    if (size.Width <= 0 || size.Height <= 0) __builtin_trap();
    result = std::to_string(size.Width) + "x" + std::to_string(size.Height);
  } catch (const PictureError& error) {
    result = error.what();
    if (*prefix == '\0' || result.rfind(prefix, 0) != 0) __builtin_trap();
  }
  result += factsText(facts);
  if (counted.bytesRead > kHeaderReadBudget) __builtin_trap();
  // Fields are a byte or more but for a few empty ones, and no IFD or box
  // is read more than a few times: a count believed beyond its bytes looks
  // up far more fields than that.
  if (bytes.lookups() > 2 * bytes.bytesRead() + 4096) __builtin_trap();
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Odd sizes ask the readers for every Exif fact, even ones the date alone.
  const bool allFacts = size % 2 == 1;
  MemoryByteSource whole(data, size);
  const std::string once = outcome(whole, allFacts);
  MemoryByteSource inner(data, size);
  orvelta::fuzzing::ChunkedByteSource chunked(inner, 1 + size % 7);
  if (outcome(chunked, allFacts) != once) __builtin_trap();
#if ORVELTA_READER == 7
  // The date alone reads less of the block but finds the same date.
  const std::optional<TFileTime> alone = readExifCaptureDate(data, size);
  const std::optional<TFileTime> dated = readExifFacts(data, size).Captured;
  if (alone.has_value() != dated.has_value() || (alone && dateText(*alone) != dateText(*dated))) __builtin_trap();
#endif
  return 0;
}
