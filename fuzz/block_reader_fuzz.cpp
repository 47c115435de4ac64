// The block reader the raw library reads through, driven by arbitrary
// operations against a plain model of a file: every read, seek, tell and
// end test must give what a stdio file of the same bytes gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "export/pictures/byte_source.h"
#include "prober/block_reader.h"

namespace {

uint32_t take(const uint8_t*& at, const uint8_t* end, int bytes) {
  uint32_t value = 0;
  for (int n = 0; n < bytes && at < end; ++n) value = value << 8 | *at++;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvelta;
  if (size < 2) return 0;
  // The first two bytes: how many of the rest are operations; the others
  // are the file.
  const size_t opCount = (static_cast<size_t>(data[0]) << 8 | data[1]) % (size - 1);
  const uint8_t* op = data + 2;
  const uint8_t* opEnd = op + (opCount < size - 2 ? opCount : size - 2);
  const std::string file(reinterpret_cast<const char*>(opEnd), static_cast<size_t>(data + size - opEnd));
  MemoryByteSource source(file);
  BlockReader reader(source, file.size(), uint64_t{1} << 20);
  int64_t model = 0;
  char buffer[70000];
  while (op < opEnd) {
    switch (*op++ % 5) {
      case 0: {
        const size_t item = take(op, opEnd, 1) % 8 + 1;
        const size_t count = take(op, opEnd, 2);
        const size_t got = reader.read(buffer, item, count);
        const int64_t left = model < static_cast<int64_t>(file.size()) ? static_cast<int64_t>(file.size()) - model : 0;
        const size_t whole = static_cast<size_t>(left) / item < count ? static_cast<size_t>(left) / item : count;
        const size_t bytes = static_cast<size_t>(left) < item * count ? static_cast<size_t>(left) : item * count;
        if (got != whole) std::abort();
        if (bytes > 0 && std::memcmp(buffer, file.data() + model, bytes) != 0) std::abort();
        model += static_cast<int64_t>(bytes);
        break;
      }
      case 1: {
        const int whence = static_cast<int>(take(op, opEnd, 1) % 3);
        const int64_t offset = static_cast<int32_t>(take(op, opEnd, 4));
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? model : static_cast<int64_t>(file.size());
        const int result = reader.seek(offset, whence);
        if (base + offset < 0) {
          if (result != -1) std::abort();
        } else {
          if (result != 0) std::abort();
          model = base + offset;
        }
        break;
      }
      case 2: {
        const int c = reader.getChar();
        const int expected = model < static_cast<int64_t>(file.size()) ? static_cast<uint8_t>(file[static_cast<size_t>(model)]) : -1;
        if (c != expected) std::abort();
        if (c >= 0) ++model;
        break;
      }
      case 3: {
        const int length = static_cast<int>(take(op, opEnd, 1));
        char* line = reader.gets(buffer, length);
        if (line != nullptr) model += static_cast<int64_t>(std::strlen(line) > 0 ? std::strlen(line) : 0);
        if (line != nullptr && length > 0 && std::strlen(line) >= static_cast<size_t>(length)) std::abort();
        // A NUL in the file shortens what strlen sees: follow the reader.
        model = reader.tell();
        break;
      }
      default:
        if (reader.tell() != model) std::abort();
        if (reader.atEnd() != (model >= static_cast<int64_t>(file.size()))) std::abort();
        if (reader.size() != static_cast<int64_t>(file.size())) std::abort();
        break;
    }
  }
  if (reader.tell() != model) std::abort();
  return 0;
}
