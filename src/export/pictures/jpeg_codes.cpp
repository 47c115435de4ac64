/*
 * Translates the message codes of the libjpeg it is built against into release 6a's numbering. Two
 * name lists, one written out here and one generated from the installed jerror.h, are matched at
 * compile time into a table indexed by installed code. At run time a lookup is therefore a bounds
 * check and an array read, with no string comparison. Names without a counterpart are held as -1,
 * which sends the lookup to the separate number range.
 */
#include "export/pictures/jpeg_codes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string_view>

#include <jpeglib.h>
// Included after jpeglib.h so that its list depends on the same build
// settings as the library's own code numbers.
#include <jerror.h>

namespace orvelta {
namespace {

// The error codes of libjpeg release 6a, in the order that numbers them.
constexpr std::string_view kRelease6aNames[] = {
    "JMSG_NOMESSAGE",       "JERR_ARITH_NOTIMPL",        "JERR_BAD_ALIGN_TYPE",
    "JERR_BAD_ALLOC_CHUNK", "JERR_BAD_BUFFER_MODE",      "JERR_BAD_COMPONENT_ID",
    "JERR_BAD_DCTSIZE",     "JERR_BAD_IN_COLORSPACE",    "JERR_BAD_J_COLORSPACE",
    "JERR_BAD_LENGTH",      "JERR_BAD_LIB_VERSION",      "JERR_BAD_MCU_SIZE",
    "JERR_BAD_POOL_ID",     "JERR_BAD_PRECISION",        "JERR_BAD_PROGRESSION",
    "JERR_BAD_PROG_SCRIPT", "JERR_BAD_SAMPLING",         "JERR_BAD_SCAN_SCRIPT",
    "JERR_BAD_STATE",       "JERR_BAD_STRUCT_SIZE",      "JERR_BAD_VIRTUAL_ACCESS",
    "JERR_BUFFER_SIZE",     "JERR_CANT_SUSPEND",         "JERR_CCIR601_NOTIMPL",
    "JERR_COMPONENT_COUNT", "JERR_CONVERSION_NOTIMPL",   "JERR_DAC_INDEX",
    "JERR_DAC_VALUE",       "JERR_DHT_COUNTS",           "JERR_DHT_INDEX",
    "JERR_DQT_INDEX",       "JERR_EMPTY_IMAGE",          "JERR_EMS_READ",
    "JERR_EMS_WRITE",       "JERR_EOI_EXPECTED",         "JERR_FILE_READ",
    "JERR_FILE_WRITE",      "JERR_FRACT_SAMPLE_NOTIMPL", "JERR_HUFF_CLEN_OVERFLOW",
    "JERR_HUFF_MISSING_CODE", "JERR_IMAGE_TOO_BIG",      "JERR_INPUT_EMPTY",
    "JERR_INPUT_EOF",       "JERR_MISMATCHED_QUANT_TABLE", "JERR_MISSING_DATA",
    "JERR_MODE_CHANGE",     "JERR_NOTIMPL",              "JERR_NOT_COMPILED",
    "JERR_NO_BACKING_STORE", "JERR_NO_HUFF_TABLE",       "JERR_NO_IMAGE",
    "JERR_NO_QUANT_TABLE",  "JERR_NO_SOI",               "JERR_OUT_OF_MEMORY",
    "JERR_QUANT_COMPONENTS", "JERR_QUANT_FEW_COLORS",    "JERR_QUANT_MANY_COLORS",
    "JERR_SOF_DUPLICATE",   "JERR_SOF_NO_SOS",           "JERR_SOF_UNSUPPORTED",
    "JERR_SOI_DUPLICATE",   "JERR_SOS_NO_SOF",           "JERR_TFILE_CREATE",
    "JERR_TFILE_READ",      "JERR_TFILE_SEEK",           "JERR_TFILE_WRITE",
    "JERR_TOO_LITTLE_DATA", "JERR_UNKNOWN_MARKER",       "JERR_VIRTUAL_BUG",
    "JERR_WIDTH_OVERFLOW",  "JERR_XMS_READ",             "JERR_XMS_WRITE",
};
// A name's position is its number, so a lost or doubled entry would shift the numbers after it.
// The count catches that, but not two names swapped.
static_assert(std::size(kRelease6aNames) == 72);

// Codes that kept their meaning under a later name.
struct Rename {
  std::string_view installed;
  std::string_view release6a;
};
constexpr Rename kRenames[] = {
    {"JERR_BAD_HUFF_TABLE", "JERR_DHT_COUNTS"},
};

// The installed library's code names, indexed by its own numbers: jerror.h
// lists them once more when JMESSAGE is defined.
#define JMESSAGE(code, string) #code,
constexpr std::string_view kInstalledNames[] = {
#include <jerror.h>
};
#undef JMESSAGE
// JMSG_LASTMSGCODE closes the enum that the first inclusion of jerror.h made, so equal counts show
// that both inclusions listed the same codes.
static_assert(std::size(kInstalledNames) == JMSG_LASTMSGCODE);

// The table's highest release 6a number is 71, well below this base.
constexpr int kOwnNumberBase = 1000;

// Returns the name's index in the release 6a list, or -1. The rename comes first:
// JERR_BAD_HUFF_TABLE becomes JERR_DHT_COUNTS, which is found at 28.
constexpr int release6aNumberOf(std::string_view name) {
  for (const Rename& rename : kRenames) {
    if (rename.installed == name) name = rename.release6a;
  }
  for (size_t i = 0; i < std::size(kRelease6aNames); ++i) {
    if (kRelease6aNames[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// The linear searches run in the compiler, as the table is constexpr. int16_t has room for the -1
// marker and for 71.
constexpr auto kRelease6aNumbers = [] {
  std::array<int16_t, std::size(kInstalledNames)> numbers{};
  for (size_t code = 0; code < numbers.size(); ++code) {
    numbers[code] = static_cast<int16_t>(release6aNumberOf(kInstalledNames[code]));
  }
  return numbers;
}();

}  // namespace

// Codes outside the table and codes marked -1 share the last return: an unmatched 80 gives 1080.
int jpegErrorNumber(int code) {
  if (code >= 0 && static_cast<size_t>(code) < kRelease6aNumbers.size() &&
      kRelease6aNumbers[static_cast<size_t>(code)] >= 0) {
    return kRelease6aNumbers[static_cast<size_t>(code)];
  }
  return kOwnNumberBase + code;
}

}  // namespace orvelta
