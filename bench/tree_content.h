#pragma once

// The bytes of the files make_tree writes: camera JPEGs with an Exif block
// and an embedded thumbnail, bitmaps, and the other files a photo folder
// holds. Everything is built from a seed, so a tree comes out the same on
// every machine.

#include <cstdint>
#include <string>
#include <vector>

namespace orvelta::bench {

// splitmix64: small, fast and identical everywhere (the standard library's
// distributions are not).
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform in [low, high].
  int64_t between(int64_t low, int64_t high) {
    return low + static_cast<int64_t>(next() % static_cast<uint64_t>(high - low + 1));
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  bool chance(double p) { return unit() < p; }

 private:
  uint64_t state_;
};

uint64_t mixSeed(uint64_t seed, uint64_t index);

// One file's content as pieces at offsets, with the file's full size: the
// gaps between pieces and after the last one stay holes, so the disk holds
// only what a header reader or a tag reader could look at.
struct FileImage {
  struct Piece {
    uint64_t offset;
    std::vector<uint8_t> bytes;
  };
  std::vector<Piece> pieces;
  uint64_t size = 0;
};

struct JpegShape {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t orientation = 1;
  std::string make;
  std::string model;
  int64_t time = 0;          // seconds since 1970, written into the Exif dates
  uint32_t exifBytes = 0;    // size of the APP1 segment, marker included; 0: none
  uint32_t scanBytes = 0;    // entropy-coded bytes written after the scan header
  uint64_t fileSize = 0;     // 0: the file ends after the scan bytes and EOI
};

struct RawShape {
  uint32_t width = 0;
  uint32_t height = 0;
  std::string make;
  std::string model;
  int64_t time = 0;
};

// Builds the fixed parts once: the thumbnails and the quantisation and
// Huffman tables come from libjpeg itself.
class ContentMaker {
 public:
  ContentMaker();

  // SOI, APP1 "Exif" (IFD0, Exif IFD with a maker note, IFD1 pointing at a
  // real thumbnail JPEG at the end of the segment), DQT, SOF0, DHT, SOS, scan
  // bytes, and EOI at the very end. The maker note is left as a hole.
  // Without `exifBytes`, SOI is followed by the frame at once: a picture of
  // a few hundred bytes.
  FileImage jpeg(const JpegShape& shape, Random& random) const;

  // A 24-bit bitmap with a valid file and bitmap header (the info header,
  // or the OS/2 core header when `core`); negative height when `topDown`.
  FileImage bitmap(int32_t width, int32_t height, bool core, bool topDown) const;

  FileImage png(uint32_t width, uint32_t height, uint64_t size) const;
  // ftyp box of `brand` and an mdat box covering the rest.
  FileImage isoMedia(const char (&brand)[5], uint64_t size) const;
  // A DNG-structured raw (the name's ending aside) that the raw library
  // opens: the full image in IFD0, Make and Model, and the Exif IFD with
  // the capture date; at least as large as its raw strip.
  FileImage tiffRaw(const RawShape& shape, uint64_t size) const;
  FileImage gif(uint32_t width, uint32_t height, uint64_t size) const;
  FileImage webp(uint32_t width, uint32_t height, uint64_t size) const;
  FileImage tiffScan(uint32_t width, uint32_t height, uint64_t size) const;
  // ftyp of `brand` and a meta box whose primary item of `itemType` has its
  // ispe; an mdat box covering the rest.
  FileImage heif(const char (&brand)[5], const char (&itemType)[5], uint32_t width, uint32_t height,
                 uint64_t size) const;
  FileImage jxl(uint32_t width, uint32_t height, uint64_t size) const;
  FileImage compoundDocument(uint64_t size) const;
  FileImage thumbnailFile(Random& random) const;
  FileImage text(const std::string& text) const;
  FileImage xmpSidecar(const std::string& pictureName, int64_t time, Random& random) const;

 private:
  FileImage appendFrame(FileImage image, uint64_t frameAt, const JpegShape& shape, Random& random) const;

  std::vector<std::vector<uint8_t>> thumbnails_;
  std::vector<uint8_t> frameTables_;  // DQT, SOF0, DHT, SOS of a colour baseline frame
  size_t sofOffset_ = 0;              // where in frameTables_ the SOF0 marker sits
};

}  // namespace orvelta::bench
