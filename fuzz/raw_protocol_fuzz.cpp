// The run's side of the raw prober's messages, on arbitrary bytes: a reply
// the run takes must say exactly what it decoded to, and nothing it takes
// may hold a size out of range or a reason that is not printable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "export/pictures/raw_probe_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvelta;
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  if (const auto reply = decodeRawReply(message)) {
    if (encodeRawReply(*reply) != message) std::abort();
    if (reply->Sized && (reply->Width == 0 || reply->Height == 0 || reply->Width > INT32_MAX || reply->Height > INT32_MAX)) {
      std::abort();
    }
    for (const char c : reply->Error) {
      if (c < 0x20 || c > 0x7E) std::abort();
    }
  }
  if (const auto request = decodeRawRequest(message)) {
    if (encodeRawRequest(*request) != message) std::abort();
  }
  return 0;
}
