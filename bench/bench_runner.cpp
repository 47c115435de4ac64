// bench_runner: whole-process figures of a few commands, run in alternation.
//
//   bench_runner [--runs N] [--warmup N] @NAME [>FILE] PROGRAM ARG... @NAME ...
//
// Each round runs every command once (the order reversed every other round,
// so a drift of the machine's speed favours no one); --warmup rounds run
// first, untimed, to warm the caches. A command's standard output goes to
// FILE, or to /dev/null; standard error is passed through. A command that
// exits with anything but 0 ends the benchmark with status 1; "@NAME?"
// accepts any exit status.
//
// Prints one line per command: medians of wall time, CPU time, peak resident
// size (getrusage of the child) and bytes read (/proc/PID/io "rchar",
// sampled while the child is a zombie), the largest peak resident size, and
// the medians over rounds of the command's wall time divided by the first
// command's ("ratio") and by the one before it ("ratio_prev") in the same
// round.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Command {
  std::string name;
  std::string output = "/dev/null";
  bool anyStatus = false;
  std::vector<std::string> argv;
};

struct Sample {
  double wallMs = 0;
  double cpuMs = 0;
  long rssKb = 0;
  long long rchar = -1;
};

[[noreturn]] void usage(const char* reason) {
  std::fprintf(stderr,
               "bench_runner: %s\nusage: bench_runner [--runs N] [--warmup N] @NAME [>FILE] PROGRAM ARG... @NAME ...\n",
               reason);
  std::exit(64);
}

long long readRchar(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

double ms(const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; }

Sample runOnce(const Command& command) {
  std::vector<char*> argv;
  for (const std::string& arg : command.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("bench_runner: fork");
    std::exit(1);
  }
  if (pid == 0) {
    const int out = open(command.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "bench_runner: cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  // Wait without reaping first, so that /proc still holds the child's counters.
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
    std::perror("bench_runner: waitid");
    std::exit(1);
  }
  const auto end = std::chrono::steady_clock::now();
  Sample sample;
  sample.rchar = readRchar(pid);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) {
    std::perror("bench_runner: wait4");
    std::exit(1);
  }
  sample.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
  sample.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
  sample.rssKb = usage.ru_maxrss;
  const bool ok = WIFEXITED(status) && (command.anyStatus || WEXITSTATUS(status) == 0);
  if (!ok) {
    std::fprintf(stderr, "bench_runner: %s failed (%s %d)\n", command.name.c_str(),
                 WIFEXITED(status) ? "exit status" : "signal",
                 WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    std::exit(1);
  }
  return sample;
}

template <typename T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  if (n % 2 == 1) return values[n / 2];
  return (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int warmup = 1;
  std::vector<Command> commands;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (commands.empty() && (arg == "--runs" || arg == "--warmup")) {
      if (i + 1 >= argc) usage("missing value");
      const int value = std::atoi(argv[++i]);
      (arg == "--runs" ? runs : warmup) = value;
    } else if (arg.size() > 1 && arg[0] == '@') {
      Command command;
      command.name = arg.substr(1);
      if (command.name.back() == '?') {
        command.name.pop_back();
        command.anyStatus = true;
      }
      commands.push_back(command);
    } else if (commands.empty()) {
      usage("a command starts with @NAME");
    } else if (arg.size() > 1 && arg[0] == '>' && commands.back().argv.empty()) {
      commands.back().output = arg.substr(1);
    } else {
      commands.back().argv.push_back(arg);
    }
  }
  if (commands.empty() || runs < 1 || warmup < 0) usage("nothing to run");
  for (const Command& command : commands) {
    if (command.argv.empty()) usage("a command without a program");
  }

  for (int round = 0; round < warmup; ++round) {
    for (const Command& command : commands) runOnce(command);
  }
  std::vector<std::vector<Sample>> samples(commands.size());
  for (int round = 0; round < runs; ++round) {
    for (size_t k = 0; k < commands.size(); ++k) {
      const size_t i = round % 2 == 0 ? k : commands.size() - 1 - k;
      samples[i].push_back(runOnce(commands[i]));
    }
  }

  for (size_t i = 0; i < commands.size(); ++i) {
    std::vector<double> wall, cpu, ratio, ratioPrev;
    std::vector<long> rss;
    std::vector<long long> rchar;
    for (int round = 0; round < runs; ++round) {
      const Sample& s = samples[i][static_cast<size_t>(round)];
      wall.push_back(s.wallMs);
      cpu.push_back(s.cpuMs);
      rss.push_back(s.rssKb);
      rchar.push_back(s.rchar);
      ratio.push_back(s.wallMs / samples[0][static_cast<size_t>(round)].wallMs);
      ratioPrev.push_back(i == 0 ? 1.0 : s.wallMs / samples[i - 1][static_cast<size_t>(round)].wallMs);
    }
    std::printf("case=%s wall_ms=%.2f cpu_ms=%.2f rss_kb=%ld rss_max_kb=%ld rchar=%lld ratio=%.4f ratio_prev=%.4f runs=%d\n",
                commands[i].name.c_str(), median(wall), median(cpu), median(rss),
                *std::max_element(rss.begin(), rss.end()), median(rchar), median(ratio), median(ratioPrev), runs);
  }
  return 0;
}
