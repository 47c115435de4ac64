#include "export/pictures/jpeg_size.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

#include "export/pictures/exif_date.h"
#include "export/pictures/header_bytes.h"
#include "export/pictures/jpeg_codes.h"

namespace orvelta {
namespace {

// A header usually fits in one block; a larger Exif segment is skipped by
// seeking, so blocks stay small without costing extra reads.
constexpr size_t kBlockSize = 4096;

// What one header may cost. Real pictures need at most about 115 KB read
// (a block after each large segment skipped) and a few hundred segments; a
// start marker followed by a terabyte of zeros, or a million empty
// segments, would otherwise be read to the end. Beyond either budget
// the data count as ended. Segments skipped by seeking cost no read budget,
// so they count against the segment budget.
constexpr uint64_t kReadBudget = uint64_t{1} << 20;
constexpr uint32_t kSegmentBudget = 65536;

// The APP1 segments looked at for an Exif block (an XMP one may come
// first), and what reading the capture date from them may cost.
constexpr int kApp1Max = 4;
constexpr uint64_t kExifReadBudget = uint64_t{256} << 10;

struct App1Segment {
  uint64_t offset = 0;  // of its content, after the length
  uint64_t length = 0;
};

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

// Everything libjpeg's callbacks touch; plain data, owned by ReadJpegSize.
// The block is not cleared: only bytes a read put there are looked at, and
// clearing 4 KB for every picture was about 4 % of the probe's instructions.
struct ProbeSource {
  jpeg_source_mgr pub{};
  ByteSource* bytes = nullptr;
  bool ended = false;
  uint64_t readLeft = 0;
  uint32_t segmentsLeft = 0;
  // Where the source is: bytes read and skipped so far. Only the capture
  // date asks for it, to find its APP1 segments again after the header.
  uint64_t fetched = 0;
  bool wantExif = false;
  int app1Count = 0;
  App1Segment app1[kApp1Max];
  JOCTET block[kBlockSize];
};

struct ProbeErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

ProbeSource* probeSourceOf(j_decompress_ptr cinfo) {
  return reinterpret_cast<ProbeSource*>(cinfo->src);
}

void initSource(j_decompress_ptr) {}

void termSource(j_decompress_ptr) {}

// The data end here: the header reader sees an end-of-image marker, so a
// cut-off file ends with "no image" or "no scan" instead of a hang.
void endData(ProbeSource* source) {
  source->ended = true;
  source->pub.next_input_byte = kEndOfImage;
  source->pub.bytes_in_buffer = sizeof kEndOfImage;
}

boolean fillInputBuffer(j_decompress_ptr cinfo) {
  ProbeSource* source = probeSourceOf(cinfo);
  const size_t size = source->readLeft < kBlockSize ? static_cast<size_t>(source->readLeft) : kBlockSize;
  const int64_t got = source->ended || size == 0 ? 0 : source->bytes->read(source->block, size);
  if (got < 0) ERREXIT(cinfo, JERR_FILE_READ);
  if (got == 0) {
    endData(source);
    return TRUE;
  }
  source->readLeft -= static_cast<uint64_t>(got);
  source->fetched += static_cast<uint64_t>(got);
  source->pub.next_input_byte = source->block;
  source->pub.bytes_in_buffer = static_cast<size_t>(got);
  return TRUE;
}

// Skipping by seek keeps a 60 KB Exif block off the disk.
void skipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  ProbeSource* source = probeSourceOf(cinfo);
  size_t left = static_cast<size_t>(count);
  if (left <= source->pub.bytes_in_buffer) {
    source->pub.next_input_byte += left;
    source->pub.bytes_in_buffer -= left;
    return;
  }
  left -= source->pub.bytes_in_buffer;
  source->pub.bytes_in_buffer = 0;
  if (source->ended) return;
  if (!source->bytes->skip(left)) ERREXIT(cinfo, JERR_FILE_READ);
  source->fetched += left;
}

// Application and comment segments: counted, then passed over as libjpeg
// itself passes over those it has no use for. Their content (JFIF, Adobe)
// only chooses a colour conversion, never the size.
boolean passSegment(j_decompress_ptr cinfo) {
  ProbeSource* source = probeSourceOf(cinfo);
  if (source->segmentsLeft == 0) {
    endData(source);
    return TRUE;
  }
  --source->segmentsLeft;
  unsigned length = 0;
  for (int half = 0; half < 2; ++half) {
    if (source->pub.bytes_in_buffer == 0) fillInputBuffer(cinfo);
    length = length << 8 | *source->pub.next_input_byte++;
    --source->pub.bytes_in_buffer;
  }
  // The Exif block is not read here: only where it lies is noted, and the
  // capture date is read from it once the header is through.
  if (source->wantExif && cinfo->unread_marker == JPEG_APP0 + 1 && source->app1Count < kApp1Max && length > 2) {
    App1Segment& segment = source->app1[source->app1Count++];
    segment.offset = source->fetched - source->pub.bytes_in_buffer;
    segment.length = length - 2;
  }
  // The length counts its own two bytes; a smaller one skips nothing.
  if (length > 2) skipInputData(cinfo, static_cast<long>(length - 2));
  return TRUE;
}

[[noreturn]] void errorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ProbeErrors*>(cinfo->err)->jump, 1);
}

void dropMessage(j_common_ptr, int) {}

void dropOutput(j_common_ptr) {}

// Runs libjpeg's header reader over `source`. The library leaves an error
// by longjmp back into this function, so nothing here has a destructor and
// no C++ exception passes libjpeg's frames. Returns false with the
// library's message code in `code`.
bool readHeader(jpeg_decompress_struct* cinfo, ProbeErrors* errors, ProbeSource* source,
                TPictureSize* size, int* code) {
  cinfo->err = jpeg_std_error(&errors->pub);
  errors->pub.error_exit = errorExit;
  errors->pub.emit_message = dropMessage;
  errors->pub.output_message = dropOutput;
  if (setjmp(errors->jump) != 0) {
    *code = errors->pub.msg_code;
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  jpeg_create_decompress(cinfo);
  cinfo->src = &source->pub;
  for (int n = 0; n < 16; ++n) jpeg_set_marker_processor(cinfo, JPEG_APP0 + n, passSegment);
  jpeg_set_marker_processor(cinfo, JPEG_COM, passSegment);
  jpeg_read_header(cinfo, TRUE);
  size->Width = static_cast<int32_t>(cinfo->image_width);
  size->Height = static_cast<int32_t>(cinfo->image_height);
  jpeg_destroy_decompress(cinfo);
  return true;
}

[[noreturn]] void throwJpegError(int code) {
  throw PictureError("JPEG error #" + std::to_string(jpegErrorNumber(code)));
}

void readExifSegment(ByteSource& bytes, const ProbeSource& source, ExifWanted wanted) {
  HeaderBytes exif(bytes, kExifReadBudget, true);
  for (int n = 0; n < source.app1Count; ++n) {
    const App1Segment& segment = source.app1[n];
    const uint8_t* name = segment.length >= 14 ? exif.view(segment.offset, 6) : nullptr;
    if (name != nullptr && std::memcmp(name, "Exif\0\0", 6) == 0) {
      readExif(exif, segment.offset, wanted);
      return;
    }
  }
}

// Sets `source` up to start on `first`, the data's first `firstSize` bytes
// (1 to kBlockSize), already read from `bytes`, which is just after them:
// later blocks go to the source's own.
void startSource(ProbeSource& source, ByteSource& bytes, const uint8_t* first, size_t firstSize, bool wantExif) {
  source.bytes = &bytes;
  source.segmentsLeft = kSegmentBudget;
  source.wantExif = wantExif;
  source.fetched = firstSize;
  source.readLeft = kReadBudget - firstSize;
  source.pub.next_input_byte = first;
  source.pub.bytes_in_buffer = firstSize;
  source.pub.init_source = initSource;
  source.pub.fill_input_buffer = fillInputBuffer;
  source.pub.skip_input_data = skipInputData;
  source.pub.resync_to_restart = jpeg_resync_to_restart;
  source.pub.term_source = termSource;
}

}  // namespace

TPictureSize ReadJpegSize(ByteSource& bytes) { return ReadJpegSize(bytes, nullptr); }

TPictureSize ReadJpegSize(ByteSource& bytes, ExifWanted exif) {
  ProbeSource source;
  const int64_t got = bytes.read(source.block, kBlockSize);
  if (got < 0) throwJpegError(JERR_FILE_READ);
  // An empty file has no header to report on: 0 and 0, no error.
  if (got == 0) return {};
  startSource(source, bytes, source.block, static_cast<size_t>(got), static_cast<bool>(exif));
  jpeg_decompress_struct cinfo{};
  ProbeErrors errors{};
  TPictureSize size;
  int code = 0;
  if (!readHeader(&cinfo, &errors, &source, &size, &code)) throwJpegError(code);
  if (exif) readExifSegment(bytes, source, exif);
  return size;
}

// The error is raised here, not in a helper both share: every frame an
// exception passes costs the unwinder, and broken pictures are common.
TPictureSize ReadJpegSize(ByteSource& bytes, const uint8_t* first, size_t firstSize,
                          ExifWanted exif) {
  if (firstSize == 0) return ReadJpegSize(bytes, exif);
  ProbeSource source;
  startSource(source, bytes, first, firstSize, static_cast<bool>(exif));
  jpeg_decompress_struct cinfo{};
  ProbeErrors errors{};
  TPictureSize size;
  int code = 0;
  if (!readHeader(&cinfo, &errors, &source, &size, &code)) throwJpegError(code);
  if (exif) readExifSegment(bytes, source, exif);
  return size;
}

}  // namespace orvelta
