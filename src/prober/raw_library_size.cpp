#include "prober/raw_library_size.h"

#include <memory>

#include <libraw.h>

#include "export/pictures/byte_source.h"
#include "export/pictures/header_bytes.h"
#include "prober/block_reader.h"

namespace orvelta {
namespace {

// The library reads through this stream only: the handed file, in kept
// blocks.
class BlockStream final : public LibRaw_abstract_datastream {
 public:
  explicit BlockStream(BlockReader& reader) : reader_(reader) {}

  int valid() override { return 1; }
  int read(void* out, size_t size, size_t count) override {
    return static_cast<int>(reader_.read(out, size, count));
  }
  int seek(INT64 offset, int whence) override { return reader_.seek(offset, whence); }
  INT64 tell() override { return reader_.tell(); }
  INT64 size() override { return reader_.size(); }
  int get_char() override { return reader_.getChar(); }
  char* gets(char* out, int size) override { return reader_.gets(out, size); }
  int scanf_one(const char* format, void* value) override { return reader_.scanOne(format, value); }
  int eof() override { return reader_.atEnd() ? 1 : 0; }
  void* make_jas_stream() override { return nullptr; }

 private:
  BlockReader& reader_;
};

}  // namespace

TRawReply rawLibrarySize(ReadFile& file, uint64_t fileSize) {
  // The library's object is 750 KB, which its constructor clears and its
  // destructor frees again: for a raw of a few KB that was some 40 % of the
  // probe's instructions. One is kept; every open starts by clearing what
  // the last one left. The library's default callbacks print to standard
  // error (this release spells the flags "OPIONS").
  static std::unique_ptr<LibRaw> kept =
      std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
  FileByteSource source(file);
  BlockReader reader(source, fileSize, kHeaderReadBudget);
  BlockStream stream(reader);
  TRawReply reply;
  const int result = kept->open_datastream(&stream);
  if (result != LIBRAW_SUCCESS) {
    reply.Error = libraw_strerror(result);
  } else if (kept->imgdata.sizes.width == 0 || kept->imgdata.sizes.height == 0) {
    reply.Error = "no image size";
  } else {
    reply.Sized = true;
    reply.Width = kept->imgdata.sizes.width;
    reply.Height = kept->imgdata.sizes.height;
  }
  return reply;
}

}  // namespace orvelta
