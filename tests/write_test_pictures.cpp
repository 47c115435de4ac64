// Writes the generated sample pictures below a folder, for the scripts that
// need picture files where the shared test pictures are missing.
//
//   write_test_pictures FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>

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
