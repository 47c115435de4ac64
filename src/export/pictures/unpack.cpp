/*
 * Turns a byte range, read piece by piece through HeaderBytes, into a string of at most `limit`
 * bytes, either copied as it is or run through a decoder. The decoders come from factories that
 * return null where there is none, and that null check is how support is told.
 */
#include "export/pictures/unpack.h"

namespace orvelta {

bool unpackingBuilt(Packing packing) {
  switch (packing) {
    case Packing::stored: return true;
    case Packing::zlib: return makeZlibUnpacker() != nullptr;
    case Packing::brotli: return makeBrotliUnpacker() != nullptr;
  }
  return false;
}

std::string unpackRange(HeaderBytes& bytes, uint64_t begin, uint64_t end, Packing packing, size_t limit) {
  std::unique_ptr<Unpacker> unpacker;
  if (packing == Packing::zlib) unpacker = makeZlibUnpacker();
  if (packing == Packing::brotli) unpacker = makeBrotliUnpacker();
  std::string out;
  if (packing != Packing::stored && unpacker == nullptr) return out;
  uint8_t piece[HeaderBytes::kBlockSize];
  uint8_t room[16384];
  uint64_t at = begin;
  while (at < end && out.size() < limit) {
    // The last piece is cut to the range: with 10 bytes left before `end`, 10 are asked for, so
    // bytes after the block never reach the decoder.
    const uint64_t wanted = end - at < sizeof piece ? end - at : sizeof piece;
    const int64_t got = bytes.readSome(at, piece, static_cast<size_t>(wanted));
    if (got <= 0) break;
    at += static_cast<uint64_t>(got);
    if (unpacker == nullptr) {
      // With a limit of 100 and 90 bytes already out, a piece of 50 gives only 10.
      const size_t take = static_cast<size_t>(got) < limit - out.size() ? static_cast<size_t>(got) : limit - out.size();
      out.append(reinterpret_cast<const char*>(piece), take);
      continue;
    }
    const uint8_t* in = piece;
    size_t inLeft = static_cast<size_t>(got);
    // The decoder may hold output back until it has room: it is asked
    // again with fresh room until it has taken all of this piece.
    for (;;) {
      const uint8_t* before = in;
      uint8_t* next = room;
      size_t roomLeft = sizeof room;
      const Unpacker::Step step = unpacker->step(in, inLeft, next, roomLeft);
      const size_t made = sizeof room - roomLeft;
      out.append(reinterpret_cast<const char*>(room), made < limit - out.size() ? made : limit - out.size());
      if (step != Unpacker::Step::more || out.size() >= limit) return out;
      // Input used up and room left over means nothing is held back, so the next piece is read.
      // This must come before the no-progress test below: making nothing from an empty input is
      // normal.
      if (inLeft == 0 && made < sizeof room) break;
      if (made == 0 && in == before) return out;  // a decoder that neither takes nor gives
    }
  }
  return out;
}

}  // namespace orvelta
