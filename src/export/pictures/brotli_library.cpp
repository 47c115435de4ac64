// The functions of Brotli's decoder that the JPEG XL box unpacker calls,
// bound to the system's library when a run first meets a compressed box
// rather than when the program starts.
#include <brotli/decode.h>

#include <string>

#include "export/pictures/unpack_libraries.h"
#include "platform/shared_library.h"

namespace {

constexpr const char* kNames[] = {"BrotliDecoderCreateInstance", "BrotliDecoderDecompressStream",
                                  "BrotliDecoderDestroyInstance"};

struct Functions {
  decltype(&::BrotliDecoderCreateInstance) create;
  decltype(&::BrotliDecoderDecompressStream) decompress;
  decltype(&::BrotliDecoderDestroyInstance) destroy;
};

orvelta::LibraryFunctions<Functions> brotli("libbrotlidec.so.1", kNames);

}  // namespace

namespace orvelta {

bool loadBrotli() {
  std::string ignored;
  return brotli.bound(ignored);
}

}  // namespace orvelta

// Each call binds the library first if nothing has: a caller that did not
// ask loadBrotli() gets no decoder.
extern "C" {

BrotliDecoderState* BrotliDecoderCreateInstance(brotli_alloc_func allocate, brotli_free_func release,
                                                void* opaque) {
  return orvelta::loadBrotli() ? brotli.functions.create(allocate, release, opaque) : nullptr;
}
BrotliDecoderResult BrotliDecoderDecompressStream(BrotliDecoderState* state, size_t* inLeft, const uint8_t** in,
                                                  size_t* outLeft, uint8_t** out, size_t* total) {
  return orvelta::loadBrotli() ? brotli.functions.decompress(state, inLeft, in, outLeft, out, total)
                               : BROTLI_DECODER_RESULT_ERROR;
}
void BrotliDecoderDestroyInstance(BrotliDecoderState* state) {
  if (orvelta::loadBrotli()) brotli.functions.destroy(state);
}

}  // extern "C"
