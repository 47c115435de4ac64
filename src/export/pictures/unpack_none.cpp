// The decoders of a build without zlib or Brotli (the Windows build when
// they were not built for it): compressed metadata is left unread.
#include "export/pictures/unpack.h"

namespace orvelta {

#ifndef ORVELTA_HAVE_ZLIB
std::unique_ptr<Unpacker> makeZlibUnpacker() { return nullptr; }
#endif
#ifndef ORVELTA_HAVE_BROTLI
std::unique_ptr<Unpacker> makeBrotliUnpacker() { return nullptr; }
#endif

}  // namespace orvelta
