// latency_bench: what a collection on a network share costs, and what
// reading ahead would win, with the rows in their exact order.
//
//   latency_bench [--rtt-us N] [--workers K] FOLDER
//
// Runs one export of FOLDER (all columns) through a listing that adds a
// network round trip of N microseconds (default 500) where a share would
// need one: one per file for its metadata, three per picture probe (open, the
// header block, the block after the Exif segment), two per folder listed.
// The rows are built from the local files as usual; only the waiting is
// modelled.
//
// K = 0 (default) waits where the export asks, one request after the other:
// today's export on a share. K >= 1 models a read-ahead: when a folder is
// listed, its entries' metadata and picture headers are requested in listing
// order from K workers shared by the whole run, and the walk waits for an
// entry only when it reaches it. K = 1 overlaps the round trips with the
// export's own work (building and writing rows); K > 1 also overlaps the
// round trips with each other, as a share serves concurrent requests.
//
// Prints the run's time in milliseconds (its real time plus the modelled
// waits) and the number of waits.

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "export/export_platform.h"
#include "export/export_run.h"
#include "export/picture_probe.h"
#include "platform/regional_settings.h"

namespace {

using namespace orvelta;
using Clock = std::chrono::steady_clock;

struct Model {
  Clock::duration rtt = std::chrono::microseconds(500);
  int workers = 0;
  // When each read-ahead worker is next free, earliest first.
  std::priority_queue<Clock::time_point, std::vector<Clock::time_point>, std::greater<>> free;
  long waits = 0;
  Clock::duration waited{};  // waits so far, added to the real time
};

// The run does not really wait: time is kept as the real time spent so far
// plus the waits a share would have caused, so the figures do not depend on
// how promptly this machine wakes a sleeper (a sleep of a fraction of a
// millisecond overshoots by tens of microseconds here, more under load).
Clock::time_point now(const Model& model) { return Clock::now() + model.waited; }

void waitUntil(Model& model, Clock::time_point when) {
  ++model.waits;
  const Clock::time_point at = now(model);
  if (when > at) model.waited += when - at;
}

void waitFor(Model& model, Clock::duration span) { waitUntil(model, now(model) + span); }

bool needsProbe(const TSearchRec& entry) {
  return !entry.IsFolder && entry.IsRegular && pictureKindOf(entry.Name) != PictureKind::none;
}

// The real listing, drained when opened, with the share's waiting added.
class RemoteListing final : public DirListing {
 public:
  RemoteListing(std::unique_ptr<DirListing> inner, Model& model) : inner_(std::move(inner)), model_(model) {
    TSearchRec entry;
    while (inner_->next(entry)) {
      Entry copy{std::string(entry.Name), entry, {}};
      entries_.push_back(std::move(copy));
    }
    if (model_.workers == 0) return;
    // Read-ahead: every entry is queued now, in listing order.
    for (Entry& e : entries_) {
      if (e.record.IsFolder) continue;
      const Clock::time_point start = std::max(model_.free.top(), now(model_));
      model_.free.pop();
      e.ready = start + model_.rtt * (needsProbe(e.record) ? 4 : 1);
      model_.free.push(e.ready);
    }
  }

  bool next(TSearchRec& entry) override {
    if (position_ == entries_.size()) return false;
    Entry& e = entries_[position_++];
    if (!e.record.IsFolder) {
      if (model_.workers == 0) waitFor(model_, model_.rtt);
      else waitUntil(model_, e.ready);
    }
    entry = e.record;
    entry.Name = e.name;
    return true;
  }

  std::unique_ptr<DirListing> openFolder(std::string_view name) override {
    waitFor(model_, model_.rtt * 2);
    std::unique_ptr<DirListing> sub = inner_->openFolder(name);
    if (sub == nullptr) return nullptr;
    return std::make_unique<RemoteListing>(std::move(sub), model_);
  }

  ReadFile openFile(std::string_view name) override {
    if (model_.workers == 0) waitFor(model_, model_.rtt * 3);
    return inner_->openFile(name);
  }

 private:
  struct Entry {
    std::string name;
    TSearchRec record;
    Clock::time_point ready;
  };
  std::unique_ptr<DirListing> inner_;
  Model& model_;
  std::vector<Entry> entries_;
  size_t position_ = 0;
};

class RemotePlatform final : public ExportPlatform {
 public:
  explicit RemotePlatform(Model& model) : model_(model) {}
  std::unique_ptr<DirListing> openListing(const std::string& path) override {
    waitFor(model_, model_.rtt * 2);
    std::unique_ptr<DirListing> listing = systemPlatform().openListing(path);
    if (listing == nullptr) return nullptr;
    return std::make_unique<RemoteListing>(std::move(listing), model_);
  }
  // The tables are written locally.
  std::unique_ptr<TableFile> newTableFile() override { return systemPlatform().newTableFile(); }

 private:
  Model& model_;
};

class QuietReporter final : public RunReporter {
 public:
  void setStatusCaption(std::string_view, CaptionKind) override {}
  void showMessage(std::string_view text) override {
    std::fprintf(stderr, "latency_bench: %.*s\n", static_cast<int>(text.size()), text.data());
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  Model model;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rtt-us" && i + 1 < argc) {
      model.rtt = std::chrono::microseconds(std::atol(argv[++i]));
    } else if (arg == "--workers" && i + 1 < argc) {
      model.workers = std::atoi(argv[++i]);
    } else if (folder.empty() && arg[0] != '-') {
      folder = arg;
    } else {
      std::fprintf(stderr, "usage: latency_bench [--rtt-us N] [--workers K] FOLDER\n");
      return 64;
    }
  }
  if (folder.empty() || model.workers < 0) {
    std::fprintf(stderr, "usage: latency_bench [--rtt-us N] [--workers K] FOLDER\n");
    return 64;
  }
  for (int w = 0; w < model.workers; ++w) model.free.push(now(model));

  RemotePlatform platform(model);
  QuietReporter reporter;
  const TRegionalSettings regional = readRegionalSettings();
  const auto start = now(model);
  const TRunResult result = runExport(defaultSettingsFor(folder), platform, regional, reporter);
  const double ms = std::chrono::duration<double, std::milli>(now(model) - start).count();
  std::printf("wall_ms=%.1f files=%lld waits=%ld state=%d\n", ms, static_cast<long long>(result.FileCount),
              model.waits, result.State);
  return result.State;
}
