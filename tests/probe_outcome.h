#pragma once

#include <string>

#include "export/byte_source.h"
#include "export/picture_probe.h"

namespace orvelta::testing {

using HeaderProbe = TPictureSize (*)(ByteSource&);

// "WxH" for a header read, else the error's message.
inline std::string probeOutcome(HeaderProbe probe, ByteSource& bytes) {
  try {
    const TPictureSize size = probe(bytes);
    return std::to_string(size.Width) + "x" + std::to_string(size.Height);
  } catch (const PictureError& error) {
    return error.what();
  }
}

inline std::string probeOutcome(HeaderProbe probe, const std::string& data) {
  MemoryByteSource bytes(data);
  return probeOutcome(probe, bytes);
}

}  // namespace orvelta::testing
