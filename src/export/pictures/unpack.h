#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "export/pictures/header_bytes.h"

namespace orvelta {

// Metadata some containers keep compressed: a PNG's zTXt and compressed
// iTXt text (zlib), a JPEG XL brob box (Brotli).
enum class Packing { stored, zlib, brotli };

// What one compressed block may unpack to: an Exif block is at most 64 KB
// in practice, and a hostile stream of a few bytes could unpack to gigabytes.
inline constexpr size_t kUnpackedMax = size_t{1} << 20;

// The bytes that the data between `begin` and `end` of `bytes` (an `end`
// past the data: to their end) unpack to, at most `limit` of them: beyond
// it they are cut off. Data that end early or turn out broken give what
// they unpacked to until then; data that are packed in a way this build
// can't unpack give nothing. The compressed bytes are read as the
// unpacking needs them, within the read budget of `bytes`.
std::string unpackRange(HeaderBytes& bytes, uint64_t begin, uint64_t end, Packing packing,
                        size_t limit = kUnpackedMax);

// Whether this build unpacks `packing` (the Windows build may leave out the
// libraries).
bool unpackingBuilt(Packing packing);

// One decoder's state, fed a piece of its input at a time.
class Unpacker {
 public:
  enum class Step { more, done, failed };
  virtual ~Unpacker() = default;
  // Consumes from `in` (advancing it and lowering `inLeft`) and writes to
  // `out` (the same): `done` at the stream's end, `more` while it wants
  // input or room, `failed` for broken data.
  virtual Step step(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) = 0;
};

// The decoders, one file each: null where the build has none.
std::unique_ptr<Unpacker> makeZlibUnpacker();
std::unique_ptr<Unpacker> makeBrotliUnpacker();

}  // namespace orvelta
