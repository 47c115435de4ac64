#pragma once

// Camera raws made at test time: one the raw library sizes, and the small
// hostile files that once took a run down through it. Needs neither
// GoogleTest nor the engine: the fuzz seeds use them too.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "format_fixtures.h"

namespace orvelta::testing {

// A DNG of `width` x `height` 16-bit samples behind a 2x2 colour filter,
// from the camera `make` / `model`; the raw library sizes it. Its texts
// follow the IFD; the samples start at 512.
inline std::string rawDng(uint32_t width, uint32_t height, const std::string& make = "Canon",
                          const std::string& model = "EOS 350D") {
  constexpr uint32_t kData = 512;
  std::vector<IfdEntry> ifd = {
      {254, 4, 1, 0},        {256, 3, 1, width},  {257, 3, 1, height}, {258, 3, 1, 16},
      {259, 3, 1, 1},        {262, 3, 1, 32803},  {271, 2, 0, 0},      {272, 2, 0, 0},
      {273, 4, 1, kData},    {277, 3, 1, 1},      {278, 3, 1, height}, {279, 4, 1, width * height * 2},
      {33421, 3, 2, 0},      {33422, 1, 4, 0},    {50706, 1, 4, 0},
  };
  const uint32_t texts = static_cast<uint32_t>(tiffIfdsSize({ifd}));
  ifd[6].count = static_cast<uint32_t>(make.size() + 1);
  ifd[6].value = texts;
  ifd[7].count = static_cast<uint32_t>(model.size() + 1);
  ifd[7].value = texts + ifd[6].count;
  ifd[12].value = 2 | 2u << 16;        // CFARepeatPatternDim: 2 x 2
  ifd[13].value = 0x02010100;          // CFAPattern: R G G B
  ifd[14].value = 0x00000401;          // DNGVersion 1.4.0.0
  std::string out = tiff(true, {ifd}, make + '\0' + model + '\0');
  out.resize(kData, '\0');
  out.append(static_cast<size_t>(width) * height * 2, '\x10');
  return out;
}

// A DNG whose camera model text makes the raw library overrun a buffer of
// its own: the C library then aborts the process.
inline std::string rawAbortingDng() {
  const std::string make = "Hasselblad";
  const std::string model(70, 'H');
  std::vector<IfdEntry> ifd = {
      {254, 4, 1, 0},  {256, 3, 1, 8}, {257, 3, 1, 8}, {258, 3, 1, 16}, {259, 3, 1, 1},   {262, 3, 1, 32803},
      {271, 2, 0, 0},  {272, 2, 0, 0}, {273, 4, 1, 0}, {277, 3, 1, 1},  {278, 3, 1, 8},   {279, 4, 1, 128},
      {50706, 1, 4, 0x00000401},
  };
  const uint32_t texts = static_cast<uint32_t>(tiffIfdsSize({ifd}));
  ifd[6].count = static_cast<uint32_t>(make.size() + 1);
  ifd[6].value = texts;
  ifd[7].count = static_cast<uint32_t>(model.size() + 1);
  ifd[7].value = texts + ifd[6].count;
  return tiff(true, {ifd}, make + '\0' + model + '\0');
}

// A DNG with the 36 values of a 6 x 6 colour filter pattern (as X-Trans
// sensors have) and no pattern size: the raw library writes past its own
// object and the process ends with a segmentation fault.
inline std::string rawCrashingDng() {
  const std::string pattern = {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1,
                               1, 1, 2, 1, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1};
  std::vector<IfdEntry> ifd = {
      {254, 4, 1, 0},  {256, 3, 1, 8},   {257, 3, 1, 8},     {258, 3, 1, 16}, {259, 3, 1, 1},
      {262, 3, 1, 32803}, {273, 4, 1, 0}, {277, 3, 1, 1},    {278, 3, 1, 8},  {279, 4, 1, 128},
      {33422, 1, 36, 0},  {50706, 1, 4, 0x00000401},
  };
  ifd[10].value = static_cast<uint32_t>(tiffIfdsSize({ifd}));
  std::string out = tiff(true, {ifd}, pattern);
  out.resize(400, '\0');
  return out;
}

// A CR3 whose box inside moov has the 64-bit size 0: the raw library walks
// it for ever.
inline std::string rawEndlessCr3() {
  std::string zeroBox = be(1, 4) + "uuid" + be(0, 8) + std::string(32, '\0');
  return box("ftyp", std::string("crx ") + be(1, 4) + "crx isom") + box("moov", zeroBox);
}

// Bytes without any raw header, of a length the raw library knows a camera
// by (1024 x 768 samples of one byte).
inline std::string rawHeaderless() {
  std::string out(786432, '\0');
  uint32_t state = 12345;
  for (char& c : out) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return out;
}

}  // namespace orvelta::testing
