// latency_bench: what a collection on a network share costs, and what the
// export's read-ahead wins there, with the rows in their exact order.
//
//   latency_bench [--rtt-us N] [--threads K] [--sqlite FILE] FOLDER
//
// Runs one export of FOLDER (all columns) with K read-ahead threads (default
// 0: the walk looks every entry up itself, one request after the other)
// through a listing that waits a network round trip of N microseconds
// (default 500) where a share would need one: two per folder listed, one per
// entry looked up, three per picture (its open and the two header reads of
// the probe: the first block, and the block after the Exif segment). The
// waits are real sleeps on the thread that makes the request, so requests of
// several threads overlap as a share serves them; the rows come from the
// local files as usual.
//
// With --sqlite the run also writes the catalogue FILE and, where FILE holds
// one of an earlier run, takes the unchanged pictures from it: their open
// and header reads are never asked for, so such a run over an unchanged
// tree waits for the listing alone. "listing" is the waits a run without
// any picture read would make: two per folder and one per entry.
//
// Prints the run's time in milliseconds and the number of waits.

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "export/export_platform.h"
#include "export/export_run.h"
#include "export/outputs/earlier_catalogue.h"
#include "export/outputs/sqlite_catalogue.h"
#include "export/pictures/picture_probe.h"
#include "platform/regional_settings.h"

namespace {

using namespace orvelta;
using Clock = std::chrono::steady_clock;

struct Model {
  Clock::duration rtt = std::chrono::microseconds(500);
  std::atomic<long> waits{0};
  std::atomic<long> listingWaits{0};  // those a walk without picture reads makes too
};

void roundTrips(Model& model, int count) {
  model.waits.fetch_add(count, std::memory_order_relaxed);
  std::this_thread::sleep_for(model.rtt * count);
}

class RemoteListing final : public DirListing {
 public:
  RemoteListing(std::unique_ptr<DirListing> inner, Model& model) : inner_(std::move(inner)), model_(model) {}

  size_t count() const override { return inner_->count(); }
  std::string_view nameAt(size_t index) const override { return inner_->nameAt(index); }

  bool lookUp(size_t index, TSearchRec& entry, ReadFile* file) override {
    const bool listed = inner_->lookUp(index, entry, file);
    model_.listingWaits.fetch_add(1, std::memory_order_relaxed);
    roundTrips(model_, file != nullptr && file->isOpen() ? 3 : 1);
    return listed;
  }

  // A share's listing tells folders from files as a local one does.
  bool listedAsFolder(size_t index) const override { return inner_->listedAsFolder(index); }

  std::unique_ptr<DirListing> openFolder(std::string_view name) override {
    model_.listingWaits.fetch_add(2, std::memory_order_relaxed);
    roundTrips(model_, 2);
    std::unique_ptr<DirListing> sub = inner_->openFolder(name);
    if (sub == nullptr) return nullptr;
    return std::make_unique<RemoteListing>(std::move(sub), model_);
  }

  ReadFile openFile(std::string_view name) override {
    roundTrips(model_, 3);
    return inner_->openFile(name);
  }

 private:
  std::unique_ptr<DirListing> inner_;
  Model& model_;
};

class RemotePlatform final : public ExportPlatform {
 public:
  explicit RemotePlatform(Model& model) : model_(model) {}
  std::unique_ptr<DirListing> openListing(const std::string& path) override {
    model_.listingWaits.fetch_add(2, std::memory_order_relaxed);
    roundTrips(model_, 2);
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

int usage() {
  std::fprintf(stderr, "usage: latency_bench [--rtt-us N] [--threads K] [--sqlite FILE] FOLDER\n");
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  Model model;
  int threads = 0;
  std::string folder;
  std::string database;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rtt-us" && i + 1 < argc) {
      model.rtt = std::chrono::microseconds(std::atol(argv[++i]));
    } else if (arg == "--threads" && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
    } else if (arg == "--sqlite" && i + 1 < argc) {
      database = argv[++i];
    } else if (folder.empty() && arg[0] != '-') {
      folder = arg;
    } else {
      return usage();
    }
  }
  if (folder.empty() || threads < 0) return usage();

  RemotePlatform platform(model);
  QuietReporter reporter;
  const TRegionalSettings regional = readRegionalSettings();
  TRunSettings settings = defaultSettingsFor(folder);
  settings.ReadAheadThreads = threads;
  const auto start = Clock::now();
  std::unique_ptr<EarlierCatalogue> earlier;
  std::unique_ptr<SqliteCatalogue> catalogue;
  if (!database.empty()) {
    std::string why;
    earlier = EarlierCatalogue::open(database, settings, why);
    if (!why.empty()) std::fprintf(stderr, "latency_bench: %s: %s\n", database.c_str(), why.c_str());
    catalogue = std::make_unique<SqliteCatalogue>(database, settings, "bench",
                                                  earlier != nullptr ? database : std::string());
  }
  const TRunResult result = runExport(settings, platform, regional, reporter, catalogue.get(), earlier.get());
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("wall_ms=%.1f files=%lld waits=%ld listing=%ld reused=%s state=%d\n", ms,
              static_cast<long long>(result.FileCount), model.waits.load(), model.listingWaits.load(),
              earlier != nullptr ? "yes" : "no", result.State);
  return result.State;
}
