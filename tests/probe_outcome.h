#pragma once

#include <string>

#include "export/pictures/byte_source.h"
#include "export/pictures/picture_probe.h"
#include "platform/read_file.h"
#include "test_support.h"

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

// The outcome for the shared test picture at `relative`, read from its file.
inline std::string probeOutcomeOfTestPicture(HeaderProbe probe, const char* relative) {
  ReadFile file = openForReading(testdataPath(relative));
  if (!file.isOpen()) return std::string("test picture missing: ") + relative;
  FileByteSource bytes(file);
  return probeOutcome(probe, bytes);
}

}  // namespace orvelta::testing
