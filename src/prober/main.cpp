// orvelta-raw-probe: the process of its own in which the camera raw library
// reads the raws of a run. The run starts it, hands it one open file at a
// time and waits for the size within a budget; a crash, an abort or a hang
// here ends this process only, and the run names the file.
#include <cstdio>
#include <string>

#include "export/pictures/raw_probe_protocol.h"
#include "platform/child/probe_child.h"
#include "platform/read_file.h"
#include "prober/raw_library_size.h"

int main(int argc, char** argv) {
  using namespace orvelta;
  std::string error;
  if (!attachProbeChannel(argc, argv, error)) {
    std::fprintf(stderr, "orvelta-raw-probe: %s; orvelta and orvelta-export start it\n", error.c_str());
    return 2;
  }
  // The library's object is made, and the library started, before the
  // confinement: an empty file is all it sees.
  ReadFile none;
  rawLibrarySize(none, 0);
  if (!confineProbeChild(error)) return 3;

  ReadFile file;
  std::string request;
  while (receiveProbeRequest(file, request)) {
    const std::optional<TRawRequest> asked = decodeRawRequest(request);
    if (!asked) return 4;
    const TRawReply reply = rawLibrarySize(file, asked->FileSize);
    file = ReadFile();
    if (!sendProbeReply(encodeRawReply(reply))) break;
  }
  return 0;
}
