#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/read_file.h"

namespace orvelta {

// A program of the project's own that reads one open file at a time in a
// process of its own, so that a fault or a hang while it reads hostile bytes
// ends that process and never the run. The parent hands it the file already
// opened (the child opens nothing by name), with a request, and waits for
// one reply; messages are at most kProbeMessageLimit bytes.
constexpr size_t kProbeMessageLimit = 4096;

// What one file may cost the child before it is ended.
struct TChildBudget {
  // Processor time the child may spend on one file.
  uint32_t CpuMilliseconds = 2000;
  // Time one file may take, waits for the device included: a child that
  // sleeps or blocks is ended too.
  uint32_t WallMilliseconds = 30000;
  // The most memory the child may hold.
  uint64_t MemoryBytes = uint64_t{512} << 20;
};

enum class TChildAnswer {
  answered,    // the reply is in `reply`
  ended,       // the child ended (crash, abort, exit, a refused call) before it replied
  overBudget,  // the child was ended for the time it took
  failed,      // the request could not be handed over, or the reply was malformed
};

class ProbeChild {
 public:
  // Starts `program` with `budget`: nothing inherited but its end of the
  // channel, standard input, output and error on the null device, default
  // signal dispositions. On Windows it runs in a job object that holds the
  // memory limit. Null, with the reason in `error`, when it can't start.
  static std::unique_ptr<ProbeChild> start(const std::string& program, const TChildBudget& budget,
                                           std::string& error);
  // Ends the child if it still runs and waits for it.
  ~ProbeChild();
  ProbeChild(const ProbeChild&) = delete;
  ProbeChild& operator=(const ProbeChild&) = delete;

  // Hands `file` (a duplicate of its handle: the caller keeps its own) and
  // `request` to the child and waits for its reply, within the budget. After
  // anything but `answered` the child is gone and this object is spent.
  TChildAnswer ask(const ReadFile& file, std::string_view request, std::string& reply);

  struct State;

 private:
  explicit ProbeChild(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The child's side, in the prober program.

// Takes the channel to the parent from how the child was started: on Linux
// it is descriptor 3, on Windows the command line names the handle of its
// end of a duplex pipe ("--channel HANDLE"). Call it first. False, with the reason in `error`,
// when there is no channel.
bool attachProbeChannel(int argc, char** argv, std::string& error);

// Confines the child before it reads anything: on Linux only the system
// calls that reading a handed file and answering on the channel need
// (opening a file by name is refused, any other call ends the process),
// no new privileges and no descriptor but the channel; on Windows no error
// boxes. The memory limit is the parent's to set (an address-space limit on
// Linux, the job object on Windows). False, with the reason in `error`,
// when the confinement can't be set: the child then must not read.
bool confineProbeChild(std::string& error);

// Waits for the parent's next request and the file that comes with it;
// false once the parent closed the channel (or sent something malformed).
bool receiveProbeRequest(ReadFile& file, std::string& request);

// Sends the reply to the request received last; false when the channel is
// gone.
bool sendProbeReply(std::string_view reply);

// The path of the helper program `name` (no ending: ".exe" is added on
// Windows) beside the running program, or in ../libexec/orvelta/ from the
// folder of the running program, as installed; empty when neither holds it.
std::string helperProgramPath(const std::string& name);

}  // namespace orvelta
