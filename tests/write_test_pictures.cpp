// Writes the generated sample pictures below a folder, for the scripts that
// need picture files where the shared test pictures are missing.
//
//   write_test_pictures FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "picture_fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_test_pictures FOLDER\n");
    return 64;
  }
  namespace fs = std::filesystem;
  for (const auto& picture : orvelta::testing::samplePictures()) {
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
