/*
 * Wraps zlib's inflate as an Unpacker: each step lends the caller's buffers to the stream, then
 * moves the caller's pointers and counts by what inflate took and wrote.
 */
#include <zlib.h>

#include "export/pictures/unpack.h"

#ifdef ORVELTA_UNPACKERS_LOADED_LATE
#include "export/pictures/unpack_libraries.h"
#endif

namespace orvelta {
namespace {

class ZlibUnpacker final : public Unpacker {
 public:
  ZlibUnpacker() { ok_ = inflateInit(&stream_) == Z_OK; }
  ~ZlibUnpacker() override {
    if (ok_) inflateEnd(&stream_);
  }
  // Not copied: zlib's internal state belongs to this one stream, and a copy would end it twice.
  ZlibUnpacker(const ZlibUnpacker&) = delete;
  ZlibUnpacker& operator=(const ZlibUnpacker&) = delete;

  Step step(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) override {
    if (!ok_) return Step::failed;
    // Pieces are at most a few KB: they fit zlib's 32-bit counts.
    stream_.next_in = const_cast<Bytef*>(in);
    stream_.avail_in = static_cast<uInt>(inLeft);
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(outLeft);
    const int status = inflate(&stream_, Z_NO_FLUSH);
    in += inLeft - stream_.avail_in;
    inLeft = stream_.avail_in;
    out += outLeft - stream_.avail_out;
    outLeft = stream_.avail_out;
    if (status == Z_STREAM_END) return Step::done;
    // Z_BUF_ERROR only says that no progress was possible, as when the last output exactly filled
    // the room and no input is left; more input or room lets it go on.
    if (status == Z_OK || status == Z_BUF_ERROR) return Step::more;
    return Step::failed;
  }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

}  // namespace

std::unique_ptr<Unpacker> makeZlibUnpacker() {
#ifdef ORVELTA_UNPACKERS_LOADED_LATE
  if (!loadZlib()) return nullptr;
#endif
  return std::make_unique<ZlibUnpacker>();
}

}  // namespace orvelta
