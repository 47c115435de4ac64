// probe_walk: the JPEG probe over a whole tree, one process per mode, so
// that bench_runner can set the two ways of reading side by side.
//
//   probe_walk header|whole FOLDER
//
// Walks FOLDER with the export's own listing and, for every file the export
// would probe as a JPEG, reads its width and height with ReadJpegSize:
// "header" straight from the file (the export's way: small blocks, segments
// skipped by seeking), "whole" after reading the file whole into memory.
// Prints the count of JPEGs, a checksum of their sizes (equal for both
// modes) and the bytes read per JPEG: median, maximum and total.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "export/pictures/byte_source.h"
#include "export/pictures/jpeg_size.h"
#include "export/pictures/picture_probe.h"
#include "platform/dir_listing.h"

namespace {

using namespace orvelta;

struct Walk {
  bool whole = false;
  uint64_t jpegs = 0;
  uint64_t errors = 0;
  uint64_t checksum = 0;
  std::vector<uint64_t> bytesRead;
  std::vector<char> copy;  // reused for every whole-file read
};

void probe(Walk& walk, DirListing& listing, const TSearchRec& entry) {
  ReadFile file = listing.openFile(entry.Name);
  if (!file.isOpen()) {
    ++walk.errors;
    return;
  }
  TPictureSize size;
  uint64_t bytes = 0;
  try {
    if (walk.whole) {
      // The whole file first, grown as it comes, then the probe on the copy.
      size_t have = 0;
      for (;;) {
        if (walk.copy.size() < have + (1u << 20)) walk.copy.resize(have + (1u << 20));
        const int64_t got = file.read(walk.copy.data() + have, walk.copy.size() - have);
        if (got <= 0) break;
        have += static_cast<size_t>(got);
      }
      bytes = have;
      MemoryByteSource source(reinterpret_cast<const uint8_t*>(walk.copy.data()), have);
      size = ReadJpegSize(source);
    } else {
      FileByteSource fileBytes(file);
      CountingByteSource source(fileBytes);
      size = ReadJpegSize(source);
      bytes = source.bytesRead;
    }
  } catch (const PictureError&) {
    ++walk.errors;
  }
  ++walk.jpegs;
  walk.checksum = walk.checksum * 1000003u + static_cast<uint64_t>(size.Width) * 65537u +
                  static_cast<uint64_t>(size.Height);
  walk.bytesRead.push_back(bytes);
}

void scan(Walk& walk, DirListing& listing) {
  TSearchRec entry;
  while (listing.next(entry)) {
    if (entry.IsFolder) {
      std::unique_ptr<DirListing> sub = listing.openFolder(entry.Name);
      if (sub != nullptr) scan(walk, *sub);
    } else if (entry.IsRegular && pictureKindOf(entry.Name) == PictureKind::jpeg) {
      probe(walk, listing, entry);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "header") != 0 && std::strcmp(argv[1], "whole") != 0)) {
    std::fprintf(stderr, "usage: probe_walk header|whole FOLDER\n");
    return 64;
  }
  Walk walk;
  walk.whole = std::strcmp(argv[1], "whole") == 0;
  std::unique_ptr<DirListing> root = openDirListing(argv[2]);
  if (root == nullptr) {
    std::fprintf(stderr, "probe_walk: cannot list %s\n", argv[2]);
    return 1;
  }
  scan(walk, *root);
  std::vector<uint64_t> sorted = walk.bytesRead;
  std::sort(sorted.begin(), sorted.end());
  const uint64_t median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
  const uint64_t largest = sorted.empty() ? 0 : sorted.back();
  uint64_t total = 0;
  for (const uint64_t b : sorted) total += b;
  std::printf("jpegs=%llu errors=%llu checksum=%016llx bytes_median=%llu bytes_max=%llu bytes_total=%llu\n",
              static_cast<unsigned long long>(walk.jpegs), static_cast<unsigned long long>(walk.errors),
              static_cast<unsigned long long>(walk.checksum), static_cast<unsigned long long>(median),
              static_cast<unsigned long long>(largest), static_cast<unsigned long long>(total));
  return walk.jpegs == 0 || walk.errors != 0 ? 1 : 0;
}
