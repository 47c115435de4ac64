/*
 * Packs the question to the raw prober and its answer into short byte strings and unpacks them
 * again. Both open with a four-byte tag and hold numbers low byte first, whatever the machine's
 * own byte order. A decoder checks length and tag before it reads a field, and gives nullopt for
 * the whole message when one rule fails. Encoder and decoder each spell out the layout by hand, so
 * a changed field must change in both.
 */
#include "export/pictures/raw_probe_protocol.h"

namespace orvelta {
namespace {

constexpr std::string_view kRequestTag = "ORQ1";
constexpr std::string_view kReplyTag = "ORA1";

void putU32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift & 0xFF));
}

void putU64(std::string& out, uint64_t value) {
  putU32(out, static_cast<uint32_t>(value));
  putU32(out, static_cast<uint32_t>(value >> 32));
}

// Goes from the last byte down to the first, so bytes 02 01 give 0x0102. The caller must have
// checked that at + count lies within `bytes`.
uint64_t getLittle(std::string_view bytes, size_t at, int count) {
  uint64_t value = 0;
  for (int n = count - 1; n >= 0; --n) value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(n)]);
  return value;
}

bool printable(char c) { return c >= 0x20 && c <= 0x7E; }

}  // namespace

std::string encodeRawRequest(const TRawRequest& request) {
  std::string out(kRequestTag);
  putU64(out, request.FileSize);
  return out;
}

std::optional<TRawRequest> decodeRawRequest(std::string_view message) {
  if (message.size() != kRequestTag.size() + 8 || message.substr(0, kRequestTag.size()) != kRequestTag) {
    return std::nullopt;
  }
  TRawRequest request;
  request.FileSize = getLittle(message, kRequestTag.size(), 8);
  return request;
}

// Tag, 1 for sized, width, height, then the reason's length and its bytes.
std::string encodeRawReply(const TRawReply& reply) {
  std::string out(kReplyTag);
  out.push_back(reply.Sized ? 1 : 0);
  putU32(out, reply.Sized ? reply.Width : 0);
  putU32(out, reply.Sized ? reply.Height : 0);
  std::string reason = reply.Sized ? std::string() : reply.Error.substr(0, kRawReplyErrorLimit);
  for (char& c : reason) {
    if (!printable(c)) c = '?';
  }
  // One byte can hold the length because the limit, 200, is below 256.
  out.push_back(static_cast<char>(reason.size()));
  out += reason;
  return out;
}

std::optional<TRawReply> decodeRawReply(std::string_view message) {
  // Tag at 0, sized at 4, width at 5, height at 9, reason length at 13: 14 bytes before the
  // reason.
  constexpr size_t kFixed = 4 + 1 + 4 + 4 + 1;
  if (message.size() < kFixed || message.substr(0, kReplyTag.size()) != kReplyTag) return std::nullopt;
  const uint8_t sized = static_cast<uint8_t>(message[4]);
  const size_t reasonLength = static_cast<uint8_t>(message[13]);
  if (sized > 1 || message.size() != kFixed + reasonLength || reasonLength > kRawReplyErrorLimit) {
    return std::nullopt;
  }
  TRawReply reply;
  reply.Sized = sized == 1;
  reply.Width = static_cast<uint32_t>(getLittle(message, 5, 4));
  reply.Height = static_cast<uint32_t>(getLittle(message, 9, 4));
  reply.Error.assign(message.substr(kFixed));
  for (const char c : reply.Error) {
    if (!printable(c)) return std::nullopt;
  }
  if (reply.Sized) {
    // The upper bound lets the receiver cast both to int32_t unchanged.
    if (reasonLength != 0 || reply.Width == 0 || reply.Height == 0 || reply.Width > INT32_MAX ||
        reply.Height > INT32_MAX) {
      return std::nullopt;
    }
  } else if (reply.Width != 0 || reply.Height != 0 || reasonLength == 0) {
    return std::nullopt;
  }
  return reply;
}

}  // namespace orvelta
