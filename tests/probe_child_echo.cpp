// The child that tests/probe_child_test.cpp starts: answers each request
// with the first bytes of the handed file, or misbehaves as the request
// says, the ways hostile bytes can make a reader misbehave.

#ifndef _WIN32
#include <signal.h>
#endif

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/child/probe_child.h"

using namespace orvelta;

namespace {

// More than the test's memory budget, which ends the child long before.
constexpr uint64_t kGrowBytes = uint64_t{512} << 20;

std::string answer(ReadFile& file, const std::string& request) {
  if (request == "crash") {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
  } else if (request == "spin") {
    volatile unsigned long turns = 0;
    for (;;) turns = turns + 1;
  } else if (request == "sleep") {
    // Blocked without spending processor time, as on a device that does
    // not answer: waits for a second request, which the parent, waiting for
    // the reply, never sends (and the confinement lets through).
    ReadFile next;
    std::string never;
    receiveProbeRequest(next, never);
    return "woken";
  } else if (request == "grow") {
    // "unlimited" says the budget's limit did not hold.
    std::vector<std::unique_ptr<char[]>> held;
    for (uint64_t total = 0; total < kGrowBytes; total += 1 << 20) {
      held.push_back(std::make_unique<char[]>(1 << 20));  // zeroed, so touched
    }
    return "unlimited";
  } else if (request == "long") {
    return std::string(kProbeMessageLimit + 1, 'x');
  } else if (request == "signals") {
#ifndef _WIN32
    // What the child was started with: every signal at its default action
    // and none blocked, whatever the parent ignores or blocks.
    sigset_t blocked;
    sigprocmask(SIG_SETMASK, nullptr, &blocked);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
      struct sigaction now {};
      sigaction(signal, nullptr, &now);
      if (now.sa_handler != SIG_DFL || sigismember(&blocked, signal)) return "inherited";
    }
#endif
    return "default";
  } else if (request.rfind("open ", 0) == 0) {
    std::FILE* const opened = std::fopen(request.c_str() + 5, "rb");
    if (opened == nullptr) return "refused";
    std::fclose(opened);
    return "opened";
  }
  char head[64];
  const int64_t got = file.read(head, sizeof head);
  return got < 0 ? "read error" : std::string(head, static_cast<size_t>(got));
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  if (!attachProbeChannel(argc, argv, error) || !confineProbeChild(error)) {
    std::fprintf(stderr, "probe_child_echo: %s\n", error.c_str());
    return 2;
  }
  ReadFile file;
  std::string request;
  while (receiveProbeRequest(file, request)) {
    if (!sendProbeReply(answer(file, request))) return 1;
  }
  return 0;
}
