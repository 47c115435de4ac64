// Writes the generated sample pictures below a folder, for the scripts that
// need picture files where the shared test pictures are missing.
//
//   write_test_pictures FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "format_fixtures.h"
#include "picture_fixtures.h"
#include "raw_fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_test_pictures FOLDER\n");
    return 64;
  }
  namespace fs = std::filesystem;
  using namespace orvelta::testing;
  std::vector<SamplePicture> pictures = samplePictures();
  // Camera raws, a good one and those that abort or hang the raw library.
  pictures.push_back({"raw/good.dng", rawDng(64, 48)});
  pictures.push_back({"raw/aborting.dng", rawAbortingDng()});
  pictures.push_back({"raw/crashing.dng", rawCrashingDng()});
  pictures.push_back({"raw/endless.cr3", rawEndlessCr3()});
  // An Exif block with every fact the Exif reader gives, for its fuzz target.
  const auto ascii = [](uint16_t tag, std::string text) { return ExifField{tag, 2, {}, text + '\0'}; };
  pictures.push_back(
      {"other/exif-facts.tif",
       exifBlock(true, {ascii(0x010F, "Canon"), ascii(0x0110, "Canon EOS R5"), {0x0112, 3, {6}}},
                 {ascii(0x9003, "2024:07:14 09:05:03"), ascii(0x9011, "+02:00"), ascii(0xA434, "RF24-105mm F4 L")},
                 {ascii(1, "S"), {2, 5, {33, 1, 52, 1, 2964, 100}}, ascii(3, "W"), {4, 5, {70, 1, 30, 1, 0, 1}},
                  {5, 1, {1}}, {6, 5, {4305, 10}}})});
  for (const auto& picture : pictures) {
    const fs::path path = fs::path(argv[1]) / picture.name;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(picture.bytes.data(), static_cast<std::streamsize>(picture.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "write_test_pictures: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
