// The messages between a run and the raw prober: what the prober sends is
// hostile, so a reply is taken only when it is exactly a well-formed one.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "export/pictures/raw_probe_protocol.h"

namespace orvelta {
namespace {

// A reply built byte by byte, not by the encoder: the decoder is tested
// against what a broken or hostile prober could send.
std::string replyBytes(uint8_t sized, uint32_t width, uint32_t height, const std::string& reason,
                       size_t statedLength) {
  // Layout: a four-byte tag, the flag byte, width and height of four bytes each and one length
  // byte, 14 bytes in all, then the reason.
  std::string out = "ORA1";
  out.push_back(static_cast<char>(sized));
  // Least significant byte first: 640 is 0x280 and goes out as 80 02 00 00.
  for (const uint32_t value : {width, height}) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift & 0xFF));
  }
  // The stated length is independent of the reason's real size, so a case can make the two
  // disagree. Only its low eight bits are sent.
  out.push_back(static_cast<char>(statedLength));
  return out + reason;
}

std::string replyBytes(uint8_t sized, uint32_t width, uint32_t height, const std::string& reason = "") {
  return replyBytes(sized, width, height, reason, reason.size());
}

TEST(RawProbeProtocol, RepliesComeBackAsSentWithTheReasonMadePrintableAndCut) {
  TRawReply sized;
  sized.Sized = true;
  sized.Width = 6034;
  sized.Height = 4028;
  const std::optional<TRawReply> back = decodeRawReply(encodeRawReply(sized));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->Sized);
  EXPECT_EQ(back->Width, 6034u);
  EXPECT_EQ(back->Height, 4028u);
  EXPECT_EQ(back->Error, "");

  // The largest width a reply may carry; the refusal cases in the next test start one above it, at
  // 0x80000000.
  TRawReply largest = sized;
  largest.Width = INT32_MAX;
  largest.Height = 1;
  ASSERT_TRUE(decodeRawReply(encodeRawReply(largest)));
  EXPECT_EQ(decodeRawReply(encodeRawReply(largest))->Width, uint32_t{INT32_MAX});

  // Replacement works byte by byte and keeps the length: the two UTF-8 bytes of the u-umlaut
  // become two question marks, and the tab, the newline and 0x7F one each. Only a reason past the
  // limit gets shorter.
  const struct {
    std::string error, expected;
  } cases[] = {
      {"Unsupported file format", "Unsupported file format"},
      {"Ung\xC3\xBCltig\tDatei\n\x7F", "Ung??ltig?Datei??"},
      {std::string(kRawReplyErrorLimit + 50, 'x'), std::string(kRawReplyErrorLimit, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // Only the reason is set, so the flag and both sizes must come back as the defaults of a
    // failed reply: false, 0 and 0.
    TRawReply failed;
    failed.Error = c.error;
    const std::optional<TRawReply> decoded = decodeRawReply(encodeRawReply(failed));
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->Sized);
    EXPECT_EQ(decoded->Width, 0u);
    EXPECT_EQ(decoded->Height, 0u);
    EXPECT_EQ(decoded->Error, c.expected);
  }
}

TEST(RawProbeProtocol, RefusesEveryReplyThatIsNotExactlyWellFormed) {
  // The unaltered replies must decode first; otherwise the refusals below could come from a
  // mistake in replyBytes rather than from the change each case makes.
  const std::string good = replyBytes(1, 640, 480);
  ASSERT_TRUE(decodeRawReply(good));
  ASSERT_TRUE(decodeRawReply(replyBytes(0, 0, 0, "no")));
  // Exactly at the limit is still accepted; one more byte is refused below.
  const std::string longest(kRawReplyErrorLimit, 'x');
  ASSERT_TRUE(decodeRawReply(replyBytes(0, 0, 0, longest)));

  const struct {
    const char* what;
    std::string message;
  } cases[] = {
      {"empty", ""},
      {"only the tag", "ORA1"},
      {"another tag", "ORQ1" + good.substr(4)},
      {"one byte short", good.substr(0, good.size() - 1)},
      {"one byte more", good + "x"},
      {"reason longer than stated", replyBytes(0, 0, 0, "abc", 2)},
      {"reason shorter than stated", replyBytes(0, 0, 0, "abc", 4)},
      {"sized flag 2", replyBytes(2, 640, 480)},
      {"sized, width 0", replyBytes(1, 0, 480)},
      {"sized, height 0", replyBytes(1, 640, 0)},
      {"sized, width past 2^31-1", replyBytes(1, 0x80000000u, 480)},
      {"sized, height past 2^31-1", replyBytes(1, 640, 0x80000000u)},
      {"sized with a reason", replyBytes(1, 640, 480, "x")},
      {"not sized, no reason", replyBytes(0, 0, 0)},
      {"not sized with a width", replyBytes(0, 640, 0, "no")},
      {"not sized with a height", replyBytes(0, 0, 480, "no")},
      {"reason past the limit", replyBytes(0, 0, 0, longest + "x")},
      {"reason with a control byte", replyBytes(0, 0, 0, "a\nb")},
      {"reason with a byte past ASCII", replyBytes(0, 0, 0, "\xC3\xBC")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(decodeRawReply(c.message));
  }
}

TEST(RawProbeProtocol, RequestsCarryTheWholeFileSizeAndAreRefusedOtherwise) {
  // The third size has eight different bytes, so a lost or swapped byte would show; the last sets
  // every bit.
  for (const uint64_t size : {uint64_t{0}, uint64_t{23}, uint64_t{0x0123456789ABCDEF}, UINT64_MAX}) {
    SCOPED_TRACE(size);
    TRawRequest request;
    request.FileSize = size;
    const std::optional<TRawRequest> back = decodeRawRequest(encodeRawRequest(request));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->FileSize, size);
  }
  TRawRequest request;
  request.FileSize = 1;
  const std::string good = encodeRawRequest(request);
  // A request has one exact length too: empty, a byte short and a byte long are refused, as is a
  // request body behind the reply's tag.
  for (const std::string& bad : {std::string(), good.substr(0, good.size() - 1), good + '\0', "ORA1" + good.substr(4)}) {
    EXPECT_FALSE(decodeRawRequest(bad)) << bad.size();
  }
}

}  // namespace
}  // namespace orvelta
