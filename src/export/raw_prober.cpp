/*
 * Gets a raw's visible size by asking a separate helper process, so that a crash or hang in the
 * raw library costs one file and not the run. A request goes out encoded, the answer is decoded,
 * and `size` is written only on success, `error` only on failure. A helper that breaks off or
 * misbehaves is dropped. Without the raw library, stubs report that instead.
 */
#include "export/raw_prober.h"

#include <memory>

#include "export/raw_probe_protocol.h"
#include "platform/probe_child.h"

namespace orvelta {

#ifdef ORVELTA_RAW_PROBER

bool rawLibraryBuilt() { return true; }

bool rawVisibleSize(const ReadFile& file, uint64_t fileSize, TPictureSize& size, std::string& error) {
  // Looked up once: the program's folder does not move during a run.
  static const std::string program = helperProgramPath(kRawProberName);
  // One per thread, so threads never share a conversation with a helper and need no lock.
  thread_local std::unique_ptr<ProbeChild> prober;
  if (program.empty()) {
    error = std::string("the raw prober ") + kRawProberName + " is not installed beside this program";
    return false;
  }
  const TChildBudget budget;
  if (prober == nullptr) {
    std::string why;
    prober = ProbeChild::start(program, budget, why);
    // `prober` stays null here, so this thread's next raw tries to start it again.
    if (prober == nullptr) {
      error = "the raw prober could not be started: " + why;
      return false;
    }
  }
  TRawRequest request;
  request.FileSize = fileSize;
  std::string answer;
  switch (prober->ask(file, encodeRawRequest(request), answer)) {
    case TChildAnswer::answered: break;
    case TChildAnswer::ended:
      prober.reset();
      error = "the raw library stopped on this file";
      return false;
    case TChildAnswer::overBudget:
      prober.reset();
      error = "the raw library ran past its time on this file and was stopped";
      return false;
    case TChildAnswer::failed:
      prober.reset();
      error = "the raw prober gave no answer on this file";
      return false;
  }
  const std::optional<TRawReply> reply = decodeRawReply(answer);
  if (!reply) {
    prober.reset();
    error = "the raw prober gave a malformed answer on this file";
    return false;
  }
  // A well-formed refusal is about the file, not the helper, which is therefore kept for the next
  // raw.
  if (!reply->Sized) {
    error = reply->Error;
    return false;
  }
  size.Width = static_cast<int32_t>(reply->Width);
  size.Height = static_cast<int32_t>(reply->Height);
  return true;
}

#else

bool rawLibraryBuilt() { return false; }

bool rawVisibleSize(const ReadFile&, uint64_t, TPictureSize&, std::string& error) {
  error = "built without the raw library";
  return false;
}

#endif

}  // namespace orvelta
