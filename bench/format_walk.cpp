// format_walk: the bytes the picture probe of --formats all reads from each
// file it probes, per format, as the export probes them.
//
//   format_walk [--capture-date] FOLDER
//
// Walks FOLDER with the export's own listing and probes every file whose
// name --formats all probes, on one thread, with the export's probe. The
// bytes a probe read are the process's read count (rchar of /proc/self/io)
// before and after it, so every reader counts alike, the raw library's
// reads included. Prints one line per format (the name's): files probed,
// errors, and the bytes read per file, median and maximum. Linux only.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "export/pictures/picture_probe.h"
#include "platform/dir_listing.h"

namespace {

using namespace orvelta;

const char* kindName(PictureKind kind) {
  switch (kind) {
    case PictureKind::jpeg: return "jpeg";
    case PictureKind::bitmap: return "bmp";
    case PictureKind::png: return "png";
    case PictureKind::gif: return "gif";
    case PictureKind::webp: return "webp";
    case PictureKind::tiff: return "tiff";
    case PictureKind::heif: return "heif";
    case PictureKind::jxl: return "jxl";
    case PictureKind::raw: return "raw";
    case PictureKind::none: break;
  }
  return "none";
}

struct Format {
  uint64_t errors = 0;
  std::vector<uint64_t> bytes;
};

struct Walk {
  TProbeOptions options;
  int io = -1;  // /proc/self/io
  std::map<std::string, Format> formats;
};

// The process's read count, and in `ownBytes` what this read of it added:
// the next count holds those too.
uint64_t readCount(int io, uint64_t& ownBytes) {
  char text[512];
  const ssize_t got = ::pread(io, text, sizeof text - 1, 0);
  if (got <= 0) {
    std::fprintf(stderr, "format_walk: cannot read /proc/self/io\n");
    std::exit(1);
  }
  text[got] = '\0';
  ownBytes = static_cast<uint64_t>(got);
  const char* rchar = std::strstr(text, "rchar: ");
  return rchar == nullptr ? 0 : std::strtoull(rchar + 7, nullptr, 10);
}

void probe(Walk& walk, DirListing& listing, const TSearchRec& entry, PictureKind kind) {
  Format& format = walk.formats[kindName(kind)];
  uint64_t own = 0;
  const uint64_t before = readCount(walk.io, own);
  ReadFile file = listing.openFile(entry.Name);
  if (!file.isOpen()) {
    ++format.errors;
    return;
  }
  try {
    probeOpenPicture(kind, file, static_cast<uint64_t>(entry.Size), walk.options);
  } catch (const PictureError&) {
    ++format.errors;
  }
  uint64_t ignored = 0;
  const uint64_t after = readCount(walk.io, ignored);
  format.bytes.push_back(after - before - own);
}

void scan(Walk& walk, DirListing& listing) {
  TSearchRec entry;
  while (listing.next(entry)) {
    if (entry.IsFolder) {
      std::unique_ptr<DirListing> sub = listing.openFolder(entry.Name);
      if (sub != nullptr) scan(walk, *sub);
    } else if (entry.IsRegular) {
      const PictureKind kind = pictureKindOf(entry.Name, TPictureFormats::fmAll);
      if (kind != PictureKind::none) probe(walk, listing, entry, kind);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Walk walk;
  walk.options.Formats = TPictureFormats::fmAll;
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "--capture-date") == 0) {
    walk.options.CaptureDate = true;
    ++arg;
  }
  if (arg + 1 != argc) {
    std::fprintf(stderr, "usage: format_walk [--capture-date] FOLDER\n");
    return 64;
  }
  walk.io = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  if (walk.io < 0) {
    std::fprintf(stderr, "format_walk: cannot open /proc/self/io\n");
    return 1;
  }
  std::unique_ptr<DirListing> root = openDirListing(argv[arg]);
  if (root == nullptr) {
    std::fprintf(stderr, "format_walk: cannot list %s\n", argv[arg]);
    return 1;
  }
  scan(walk, *root);
  for (auto& [name, format] : walk.formats) {
    std::vector<uint64_t>& bytes = format.bytes;
    std::sort(bytes.begin(), bytes.end());
    std::printf("format=%s files=%zu errors=%llu bytes_median=%llu bytes_max=%llu\n", name.c_str(), bytes.size(),
                static_cast<unsigned long long>(format.errors),
                static_cast<unsigned long long>(bytes.empty() ? 0 : bytes[bytes.size() / 2]),
                static_cast<unsigned long long>(bytes.empty() ? 0 : bytes.back()));
  }
  return 0;
}
