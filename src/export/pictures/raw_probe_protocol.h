#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvelta {

// The messages between a run and the raw prober, the process of its own in
// which the camera raw library reads a file. The run trusts nothing the
// prober says: a reply that is not exactly one of these is refused whole.

struct TRawRequest {
  uint64_t FileSize = 0;
};

struct TRawReply {
  bool Sized = false;  // Width and Height hold the visible size; else Error says why not
  uint32_t Width = 0;
  uint32_t Height = 0;
  std::string Error;
};

// The longest reason a reply may give, in printable ASCII.
constexpr size_t kRawReplyErrorLimit = 200;

std::string encodeRawRequest(const TRawRequest& request);
std::optional<TRawRequest> decodeRawRequest(std::string_view message);

// Cuts an over-long reason and turns what isn't printable ASCII into '?'.
std::string encodeRawReply(const TRawReply& reply);
// A sized reply has a width and a height from 1 to 2^31-1.
std::optional<TRawReply> decodeRawReply(std::string_view message);

}  // namespace orvelta
