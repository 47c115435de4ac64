// Bytes read and time per probed JPEG: the header-only reader against
// reading each file whole into memory first and probing the copy. Runs over
// the test pictures and over 8 MB camera-sized files made here, with the
// page cache warm and, where the file system honours it, cold.
//
//   probe_bench [testdata folder]   (default: ORVELTA_TESTDATA, else ../shared/testdata)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "export/pictures/byte_source.h"
#include "export/pictures/jpeg_size.h"

namespace fs = std::filesystem;
using namespace orvelta;

namespace {

// One picture's outcome. A probe that ends in PictureError keeps both sizes at -1, so two readers
// that fail on the same file still compare as equal in report.
struct Probe {
  uint64_t bytesRead = 0;
  int64_t width = -1;  // -1: a probe error
  int64_t height = -1;
};

// O_NONBLOCK keeps the open from waiting on a FIFO and O_NOCTTY keeps a terminal from becoming the
// controlling one; reads of regular files are not changed by either.
ReadFile openPicture(const std::string& path) {
  return ReadFile(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

// The fields are set only after ReadJpegSize has returned, so an error leaves the pair at -1 and
// never half filled. Other exception types pass through to the caller.
void setSize(Probe& probe, ByteSource& bytes) {
  try {
    const TPictureSize size = ReadJpegSize(bytes);
    probe.width = size.Width;
    probe.height = size.Height;
  } catch (const PictureError&) {
  }
}

// The counter sits between the probe and the file source, and is read after setSize, so the bytes
// used before a probe error are counted as well.
Probe probeHeader(const std::string& path) {
  Probe probe;
  ReadFile file = openPicture(path);
  FileByteSource fileBytes(file);
  CountingByteSource bytes(fileBytes);
  setSize(probe, bytes);
  probe.bytesRead = bytes.bytesRead;
  return probe;
}

// A read error ends the loop just as the end of the file does, and the probe then runs on what has
// arrived. Reading and copying both fall into the time that measure takes.
Probe probeWholeCopy(const std::string& path) {
  Probe probe;
  ReadFile file = openPicture(path);
  std::string copy;
  char block[64 * 1024];
  for (int64_t got; (got = file.read(block, sizeof block)) > 0;) copy.append(block, static_cast<size_t>(got));
  probe.bytesRead = copy.size();
  MemoryByteSource bytes(copy);
  setSize(probe, bytes);
  return probe;
}

// The sync comes first because DONTNEED leaves dirty pages in the cache, and the camera files have
// only just been written. The length 0 means up to the end of the file. The call is advice, so its
// result is not checked.
void dropFromCache(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// Sums over all rounds: dividing by probes gives the mean for one probe, however many rounds were
// run.
struct Totals {
  uint64_t bytes = 0;
  double seconds = 0;
  size_t probes = 0;
};

// Runs whole rounds, so each file weighs the same in the totals. The list must not be empty: a
// warm run would never gather its minimum time.
template <typename ProbeFn>
Totals measure(const std::vector<std::string>& files, ProbeFn probeFn, bool cold, std::vector<Probe>* results) {
  Totals totals;
  // A cold run does two rounds. A warm run does at least three and goes on until the probes alone
  // add up to half a second: at 10 ms a round, about 50 rounds.
  const double minimumSeconds = cold ? 0 : 0.5;
  int rounds = 0;
  do {
    for (const std::string& path : files) {
      if (cold) dropFromCache(path);
      // The clock starts after the cache drop, so the cost of the sync stays out of the figures.
      const auto start = std::chrono::steady_clock::now();
      const Probe probe = probeFn(path);
      totals.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      totals.bytes += probe.bytesRead;
      ++totals.probes;
      // Only the first round is kept, which gives one result per file in list order; report relies
      // on this when it compares by index.
      if (results != nullptr && rounds == 0) results->push_back(probe);
    }
    ++rounds;
  } while (totals.seconds < minimumSeconds || rounds < (cold ? 2 : 3));
  return totals;
}

void report(const char* set, const std::vector<std::string>& files, bool cold) {
  // One warm-up pass fills the page cache for the warm figures.
  if (!cold) measure(files, probeWholeCopy, false, nullptr);
  std::vector<Probe> headerResults;
  std::vector<Probe> wholeResults;
  const Totals header = measure(files, probeHeader, cold, &headerResults);
  const Totals whole = measure(files, probeWholeCopy, cold, &wholeResults);
  size_t mismatches = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    if (headerResults[i].width != wholeResults[i].width || headerResults[i].height != wholeResults[i].height) {
      ++mismatches;
    }
  }
  // Means over every round, while the maximum below comes from the first round's results.
  const double headerBytes = static_cast<double>(header.bytes) / static_cast<double>(header.probes);
  const double wholeBytes = static_cast<double>(whole.bytes) / static_cast<double>(whole.probes);
  const double headerMicros = header.seconds * 1e6 / static_cast<double>(header.probes);
  const double wholeMicros = whole.seconds * 1e6 / static_cast<double>(whole.probes);
  uint64_t largestHeaderRead = 0;
  for (const Probe& probe : headerResults) largestHeaderRead = std::max(largestHeaderRead, probe.bytesRead);
  // The ratios are whole over header, so 8388608 B against 4096 B prints as 1/2048.
  std::printf("%-26s %5s %5zu | %9.0f B %8.1f us (max %6llu B) | %11.0f B %9.1f us | bytes 1/%-7.0f time 1/%-6.1f %s\n",
              set, cold ? "cold" : "warm", files.size(), headerBytes, headerMicros,
              static_cast<unsigned long long>(largestHeaderRead), wholeBytes, wholeMicros,
              wholeBytes / headerBytes, wholeMicros / headerMicros,
              mismatches == 0 ? "same sizes" : "SIZES DIFFER");
}

// A file that cannot be opened gives an empty string, for which scanHeaderEnd returns npos, and
// main stops on that.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Offset just past the first scan header of `jpeg`.
size_t scanHeaderEnd(const std::string& jpeg) {
  // Starts past SOI. A segment's length counts its own two bytes but not the two marker bytes, so
  // a segment at 2 with length 16 ends at 20.
  size_t at = 2;
  while (at + 4 <= jpeg.size()) {
    const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
    const size_t length = static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]);
    at += 2 + length;
    if (marker == 0xDA) return at;
  }
  return std::string::npos;
}

// 8 MiB camera files: a real camera header (Exif included), optionally a
// 60 KB Exif block ahead of it, then entropy-coded-looking data and EOI.
std::vector<std::string> makeCameraFiles(const fs::path& folder, const std::string& header, size_t extraExif,
                                         int count) {
  std::vector<std::string> files;
  // The fixed seed makes the same bytes on every run, while one generator shared by the loop makes
  // the files differ from each other.
  std::mt19937 random(42);
  for (int n = 0; n < count; ++n) {
    std::string jpeg = header.substr(0, 2);
    // extraExif counts the six identifier bytes but not the length field: 61440 is written as
    // 61442, or F0 02. The field has 16 bits, so 65533 is the largest value that fits.
    if (extraExif != 0) {
      jpeg += "\xFF\xE1";
      jpeg += static_cast<char>((extraExif + 2) >> 8);
      jpeg += static_cast<char>((extraExif + 2) & 0xFF);
      // The explicit length keeps the two NULs, which would otherwise end the literal.
      jpeg += std::string("Exif\0\0", 6);
      while (jpeg.size() < 4 + 2 + extraExif) jpeg += static_cast<char>(random() % 0xFF);
    }
    jpeg += header.substr(2);
    const size_t target = 8u << 20;
    jpeg.reserve(target);
    while (jpeg.size() < target - 2) jpeg += static_cast<char>(random() % 0xFF);  // never 0xFF
    jpeg += "\xFF\xD9";
    // The Exif size in the name keeps the two sets apart in their common folder.
    const fs::path path = folder / ("camera-" + std::to_string(extraExif) + "-" + std::to_string(n) + ".jpg");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is measured.
    std::ofstream(path, std::ios::binary).write(jpeg.data(), static_cast<std::streamsize>(jpeg.size()));
    files.push_back(path.string());
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path testdata = ORVELTA_TESTDATA_DIR;
  const char* chosen = std::getenv("ORVELTA_TESTDATA");
  // An argument wins over the environment variable, which wins over the compiled-in folder; an
  // empty variable counts as unset.
  if (chosen != nullptr && *chosen != '\0') testdata = chosen;
  if (argc > 1) testdata = argv[1];
  std::error_code missing;
  if (!fs::is_directory(testdata, missing)) {
    std::fprintf(stderr, "no shared test pictures in %s\n", testdata.c_str());
    return 1;
  }
  std::vector<std::string> testFiles;
  for (const auto& entry : fs::recursive_directory_iterator(testdata)) {
    if (!entry.is_regular_file()) continue;
    std::string extension = entry.path().extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".jpg" || extension == ".jpeg") testFiles.push_back(entry.path().string());
  }
  // Directory order is unspecified; sorting makes the probe order repeatable.
  std::sort(testFiles.begin(), testFiles.end());

  const std::string camera = readAll((testdata / "jpeg/exif-samples/hdr/canon_hdr_YES.jpg").string());
  const size_t headerEnd = scanHeaderEnd(camera);
  if (testFiles.empty() || headerEnd == std::string::npos) {
    std::fprintf(stderr, "no test pictures under %s\n", testdata.c_str());
    return 1;
  }
  std::string folderName = (fs::temp_directory_path() / "orvelta-probe-bench-XXXXXX").string();
  // mkdtemp writes the final name over the X characters, so the path may be taken from the string
  // only after this call.
  if (::mkdtemp(folderName.data()) == nullptr) return 1;
  const fs::path folder(folderName);
  const auto camera16k = makeCameraFiles(folder, camera.substr(0, headerEnd), 0, 8);
  const auto camera60k = makeCameraFiles(folder, camera.substr(0, headerEnd), 60 * 1024, 8);

  std::printf("%-26s %5s %5s | %-40s | %-27s | whole / header\n", "set", "cache", "files",
              "header only: read/file, time/file", "whole file first");
  for (const bool cold : {false, true}) {
    report("test pictures", testFiles, cold);
    report("8 MiB camera, 16 KB Exif", camera16k, cold);
    report("8 MiB camera, +60 KB Exif", camera60k, cold);
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}
