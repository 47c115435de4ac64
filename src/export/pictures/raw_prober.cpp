#include "export/pictures/raw_prober.h"

#include <memory>
#include <mutex>
#include <vector>

#include "export/pictures/raw_probe_protocol.h"
#include "platform/child/probe_child.h"

namespace orvelta {

#ifdef ORVELTA_RAW_PROBER

bool rawLibraryBuilt() { return true; }

namespace {

// The probers not in use. A worker takes one for a raw and gives it back
// after, so a run starts as many as there were raws probed at once: with
// raws among other pictures that is fewer than its workers, and the window
// keeps them from run to run.
class ProberPool {
 public:
  std::unique_ptr<ProbeChild> take() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (idle_.empty()) return nullptr;
    std::unique_ptr<ProbeChild> prober = std::move(idle_.back());
    idle_.pop_back();
    return prober;
  }
  void giveBack(std::unique_ptr<ProbeChild> prober) {
    std::lock_guard<std::mutex> hold(mutex_);
    idle_.push_back(std::move(prober));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<ProbeChild>> idle_;
};

ProberPool& pool() {
  static ProberPool probers;
  return probers;
}

}  // namespace

bool rawVisibleSize(const ReadFile& file, uint64_t fileSize, TPictureSize& size, std::string& error) {
  // Looked up once: the program's folder does not move during a run.
  static const std::string program = helperProgramPath(kRawProberName);
  if (program.empty()) {
    error = std::string("the raw prober ") + kRawProberName + " is not installed beside this program";
    return false;
  }
  const TChildBudget budget;
  std::unique_ptr<ProbeChild> prober = pool().take();
  if (prober == nullptr) {
    std::string why;
    prober = ProbeChild::start(program, budget, why);
    if (prober == nullptr) {
      error = "the raw prober could not be started: " + why;
      return false;
    }
  }
  TRawRequest request;
  request.FileSize = fileSize;
  std::string answer;
  // After anything but an answer the prober is gone: it is not given back.
  switch (prober->ask(file, encodeRawRequest(request), answer)) {
    case TChildAnswer::answered: break;
    case TChildAnswer::ended:
      error = "the raw library stopped on this file";
      return false;
    case TChildAnswer::overBudget:
      error = "the raw library ran past its time on this file and was stopped";
      return false;
    case TChildAnswer::failed:
      error = "the raw prober gave no answer on this file";
      return false;
  }
  const std::optional<TRawReply> reply = decodeRawReply(answer);
  if (!reply) {
    error = "the raw prober gave a malformed answer on this file";
    return false;
  }
  pool().giveBack(std::move(prober));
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
