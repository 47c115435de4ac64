// The camera raw library through the prober process, on arbitrary bytes
// handed over as an open file. A crash, an abort or a hang of the library
// is an answer here, not a finding: the prober is ended and a new one
// starts. What is a finding: an answer the run refuses as malformed, and a
// wait that the budget does not end (libFuzzer's -timeout catches that).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "export/pictures/raw_probe_protocol.h"
#include "platform/child/probe_child.h"
#include "platform/read_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvelta;
  static const std::string program = helperProgramPath("orvelta-raw-probe");
  static std::unique_ptr<ProbeChild> prober;
  if (program.empty()) std::abort();
  TChildBudget budget;
  budget.CpuMilliseconds = 2000;
  budget.WallMilliseconds = 5000;
  if (prober == nullptr) {
    std::string error;
    prober = ProbeChild::start(program, budget, error);
    if (prober == nullptr) std::abort();
  }
  const int fd = memfd_create("raw", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  ReadFile file(fd);
  for (size_t done = 0; done < size;) {
    const ssize_t wrote = write(fd, data + done, size - done);
    if (wrote <= 0) std::abort();
    done += static_cast<size_t>(wrote);
  }
  TRawRequest request;
  request.FileSize = size;
  std::string reply;
  switch (prober->ask(file, encodeRawRequest(request), reply)) {
    case TChildAnswer::answered:
      if (!decodeRawReply(reply)) std::abort();
      break;
    case TChildAnswer::ended:
    case TChildAnswer::overBudget:
      prober.reset();
      break;
    case TChildAnswer::failed:
      std::abort();
  }
  return 0;
}
