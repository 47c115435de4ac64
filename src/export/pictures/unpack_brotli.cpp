#include <brotli/decode.h>

#include <cstdlib>

#include "export/pictures/unpack.h"

#ifdef ORVELTA_UNPACKERS_LOADED_LATE
#include "export/pictures/unpack_libraries.h"
#endif

namespace orvelta {
namespace {

// A stream may ask for a window of up to 16 MiB, on each thread that meets
// such a box. The decoder may hold what the encoder's usual window of 4 MiB
// needs (a stream that fits one last block needs only its size); a stream
// that wants more counts as broken.
constexpr size_t kDecoderMemoryMax = size_t{5} << 20;

struct Budget {
  size_t used = 0;
};

void* allocate(void* opaque, size_t size) {
  Budget& budget = *static_cast<Budget*>(opaque);
  if (size > kDecoderMemoryMax - budget.used) return nullptr;
  // Each block keeps its size in front of it, for the count when it is freed.
  auto* block = static_cast<size_t*>(std::malloc(size + sizeof(std::max_align_t)));
  if (block == nullptr) return nullptr;
  *block = size;
  budget.used += size;
  return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}

void release(void* opaque, void* address) {
  if (address == nullptr) return;
  auto* block = reinterpret_cast<size_t*>(static_cast<char*>(address) - sizeof(std::max_align_t));
  static_cast<Budget*>(opaque)->used -= *block;
  std::free(block);
}

class BrotliUnpacker final : public Unpacker {
 public:
  BrotliUnpacker() : state_(BrotliDecoderCreateInstance(allocate, release, &budget_)) {}
  ~BrotliUnpacker() override {
    if (state_ != nullptr) BrotliDecoderDestroyInstance(state_);
  }
  BrotliUnpacker(const BrotliUnpacker&) = delete;
  BrotliUnpacker& operator=(const BrotliUnpacker&) = delete;

  Step step(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) override {
    if (state_ == nullptr) return Step::failed;
    switch (BrotliDecoderDecompressStream(state_, &inLeft, &in, &outLeft, &out, nullptr)) {
      case BROTLI_DECODER_RESULT_SUCCESS: return Step::done;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: return Step::more;
      default: return Step::failed;
    }
  }

 private:
  Budget budget_;  // before state_: the decoder's memory is counted in it
  BrotliDecoderState* state_;
};

}  // namespace

std::unique_ptr<Unpacker> makeBrotliUnpacker() {
#ifdef ORVELTA_UNPACKERS_LOADED_LATE
  if (!loadBrotli()) return nullptr;
#endif
  return std::make_unique<BrotliUnpacker>();
}

}  // namespace orvelta
