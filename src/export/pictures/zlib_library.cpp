// The zlib functions the PNG text unpacker calls, bound to the system's
// library when a run first meets compressed text rather than when the
// program starts.
#include <zlib.h>

#include <string>

#include "export/pictures/unpack_libraries.h"
#include "platform/shared_library.h"

namespace {

constexpr const char* kNames[] = {"inflateInit_", "inflate", "inflateEnd"};

struct Functions {
  decltype(&::inflateInit_) init;
  decltype(&::inflate) inflate;
  decltype(&::inflateEnd) end;
};

orvelta::LibraryFunctions<Functions> zlib("libz.so.1", kNames);

}  // namespace

namespace orvelta {

bool loadZlib() {
  std::string ignored;
  return zlib.bound(ignored);
}

}  // namespace orvelta

// Each call binds the library first if nothing has: a caller that did not
// ask loadZlib() gets zlib's own answer for a stream it can't start.
extern "C" {

int inflateInit_(z_streamp stream, const char* version, int size) {
  return orvelta::loadZlib() ? zlib.functions.init(stream, version, size) : Z_VERSION_ERROR;
}
int inflate(z_streamp stream, int flush) {
  return orvelta::loadZlib() ? zlib.functions.inflate(stream, flush) : Z_STREAM_ERROR;
}
int inflateEnd(z_streamp stream) { return orvelta::loadZlib() ? zlib.functions.end(stream) : Z_STREAM_ERROR; }

}  // extern "C"
