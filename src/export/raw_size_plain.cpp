// Builds without the raw library: ReadRawSize falls back to the TIFF reader.
#include "export/raw_size.h"

namespace orvelta {

bool rawLibraryBuilt() { return false; }

bool rawVisibleSize(ByteSource&, uint64_t, TPictureSize&, std::string& error) {
  error = "built without the raw library";
  return false;
}

}  // namespace orvelta
