// make_tree: writes a deterministic photo collection for the benchmarks.
//
//   make_tree --out DIR --files N [--seed S] [--variant normal|big|tiny]
//
// Year folders hold event folders, 2 to 5 levels below the root, with 20 to
// 300 files each (tiny: 20 to 60): about 70 % camera JPEGs (Exif block of 10
// to 60 KB with an embedded thumbnail before the frame header), 5 % bitmaps,
// the rest raw files, videos, sidecars and the odd text. "big" makes the
// JPEGs camera-sized (200 KB to 8 MB); "tiny" makes them a few hundred bytes
// (no Exif block, the frame's tables and a short scan); everything past the bytes a header or
// tag reader looks at is a hole, so even a million files take little disk.
// Modification times run through the years the folders are named after.
// The same arguments give the same tree, byte for byte, on every machine.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "tree_content.h"

namespace orvelta::bench {
namespace {

enum class Variant { normal, big, tiny };

struct Options {
  std::string out;
  int64_t files = 0;
  uint64_t seed = 1;
  Variant variant = Variant::normal;
};

// One folder of the tree and the files it gets.
struct Folder {
  std::string path;  // relative to the root, no final "/"
  int files = 0;     // 0: a folder that only holds folders
  int64_t time = 0;  // first picture taken
  int camera = 0;    // index into kCameras
  bool edited = false;
};

struct Camera {
  const char* make;
  const char* model;
  const char* prefix;  // file names: prefix + number; nullptr: named by time
  int digits;
  const char* jpegExt;
  const char* rawExt;
  const char* videoExt;
  uint32_t width;
  uint32_t height;
};

const Camera kCameras[] = {
    {"Canon", "Canon EOS 80D", "IMG_", 4, ".JPG", ".CR2", ".MOV", 6000, 4000},
    {"NIKON CORPORATION", "NIKON D7500", "DSC_", 4, ".JPG", ".NEF", ".MOV", 5568, 3712},
    {"SONY", "ILCE-6400", "DSC0", 4, ".JPG", ".ARW", ".MP4", 6000, 4000},
    {"Panasonic", "DMC-FZ1000", "P10", 5, ".JPG", ".RW2", ".MP4", 5472, 3648},
    {"samsung", "SM-G991B", nullptr, 0, ".jpg", ".dng", ".mp4", 4000, 3000},
    {"Apple", "iPhone 12", "IMG_", 4, ".JPG", ".DNG", ".MOV", 4032, 3024},
};
constexpr int kCameraCount = sizeof kCameras / sizeof kCameras[0];

const char* const kEvents[] = {
    "Rom", "Geburtstag Jürgen", "Weihnachten", "Ostern bei Oma", "Hochzeit Anna & Tom", "Sommerfest",
    "Wandern Harz", "Zoo", "Einschulung", "Silvester", "Garten", "Paris (Eiffelturm)", "Taufe Lea",
    "Grillen", "Skiurlaub Österreich", "Konzert", "Flohmarkt", "Kindergarten-Fest", "Ausflug Ostsee",
    "Städtetrip Prag", "Umzug", "Herbstspaziergang", "fasching", "Nordsee", "Oma's 80.", "Fußball",
};
const char* const kTrips[] = {"Urlaub Italien", "Rundreise Schottland", "Kanada 3 Wochen", "urlaub kroatien",
                              "Sardinien", "Elternzeit-Reise"};
const char* const kDayNames[] = {"Tag 1", "Tag 2", "Ankunft", "Strand", "Stadt", "Rückfahrt"};
const char* const kPeople[] = {"Kamera Anna", "Handy Tom", "kamera papa", "Handy Lea"};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "make_tree: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

[[noreturn]] void usage(const char* reason) {
  std::fprintf(stderr, "make_tree: %s\nusage: make_tree --out DIR --files N [--seed S] [--variant normal|big|tiny]\n",
               reason);
  std::exit(64);
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) usage("missing value");
    const std::string value = argv[++i];
    if (arg == "--out") {
      options.out = value;
    } else if (arg == "--files") {
      options.files = std::strtoll(value.c_str(), nullptr, 10);
    } else if (arg == "--seed") {
      options.seed = std::strtoull(value.c_str(), nullptr, 10);
    } else if (arg == "--variant") {
      if (value == "normal") options.variant = Variant::normal;
      else if (value == "big") options.variant = Variant::big;
      else if (value == "tiny") options.variant = Variant::tiny;
      else usage("unknown variant");
    } else {
      usage("unknown option");
    }
  }
  if (options.out.empty() || options.files <= 0) usage("--out and --files are needed");
  return options;
}

// Seconds since 1970 of a UTC calendar day.
int64_t dayStart(int year, int dayOfYear) {
  std::tm broken{};
  broken.tm_year = year - 1900;
  broken.tm_mday = 1 + dayOfYear;
  return static_cast<int64_t>(timegm(&broken));
}

std::string datePrefix(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  std::tm broken{};
  gmtime_r(&t, &broken);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", broken.tm_year + 1900, broken.tm_mon + 1, broken.tm_mday);
  return text;
}

// The folders in walk order of creation, with their file counts adding up to
// exactly `options.files`.
std::vector<Folder> planFolders(const Options& options, Random& random) {
  const bool tiny = options.variant == Variant::tiny;
  const int lowest = 20;
  const int highest = tiny ? 60 : 300;
  std::vector<int> counts;
  int64_t sum = 0;
  while (sum < options.files) {
    int count = static_cast<int>(random.between(lowest, highest));
    if (sum + count > options.files) count = static_cast<int>(options.files - sum);
    if (count < lowest && !counts.empty() && counts.back() + count <= highest) {
      counts.back() += count;
    } else {
      counts.push_back(count);
    }
    sum += count;
  }

  // Events of one to four file folders each; their shapes give depths 2 to
  // 5 below the root. A folder's `path` is first its tail below the event.
  struct Event {
    std::string name;             // event or trip
    std::vector<Folder> folders;  // in creation order, the event folder first
  };
  std::vector<Event> events;
  size_t next = 0;
  while (next < counts.size()) {
    const size_t left = counts.size() - next;
    const double pick = random.unit();
    Event event;
    event.name = kEvents[random.next() % (sizeof kEvents / sizeof kEvents[0])];
    auto add = [&](const std::string& tail, bool withFiles, bool edited) {
      Folder folder;
      folder.path = tail;
      folder.files = withFiles ? counts[next++] : 0;
      folder.edited = edited;
      event.folders.push_back(folder);
    };
    if (pick < 0.60 || left < 2) {
      add("", true, false);  // year/event
    } else if (pick < 0.80) {
      add("", true, false);  // year/event and its edited copies
      add("/bearbeitet", true, true);
    } else if (pick < 0.92 || left < 4) {
      const std::string a = kPeople[random.next() % 4];
      std::string b = kPeople[random.next() % 4];
      if (b == a) b = "Sonstige";
      add("", false, false);
      add("/" + a, true, false);
      add("/" + b, true, false);
      if (left >= 3 && random.chance(0.5)) add("/" + a + "/RAW", true, false);
    } else {
      // A trip: year/trip/day/camera/selection.
      event.name = kTrips[random.next() % (sizeof kTrips / sizeof kTrips[0])];
      const std::string day = std::string("/") + kDayNames[random.next() % (sizeof kDayNames / sizeof kDayNames[0])];
      add("", false, false);
      add(day, true, false);
      add(day + "/Kamera", true, false);
      add(day + "/Kamera/Auswahl", true, true);
    }
    events.push_back(std::move(event));
  }

  // Years in order, dates spread through each year; the event name gets its
  // date in front (most people sort that way) or stays bare.
  const int firstYear = tiny ? 2019 : 2001;
  const int years = tiny ? 3 : 24;
  std::vector<Folder> folders;
  std::set<std::string> usedNames;
  const size_t total = events.size();
  int lastYear = 0;
  size_t firstOfYear = 0;
  for (size_t e = 0; e < total; ++e) {
    const int year = firstYear + static_cast<int>(e * static_cast<size_t>(years) / total);
    if (year != lastYear) {
      firstOfYear = e;
      lastYear = year;
    }
    // Spread the year's events over its days, in order.
    size_t end = e;
    while (end < total && firstYear + static_cast<int>(end * static_cast<size_t>(years) / total) == year) ++end;
    const size_t eventsInYear = end - firstOfYear;
    const int day = static_cast<int>(((e - firstOfYear) * 360 + random.next() % 5) / eventsInYear) % 365;
    const int64_t start = dayStart(year, day) + random.between(8 * 3600, 17 * 3600);
    const std::string yearName = std::to_string(year);
    if (e == firstOfYear) folders.push_back({yearName, 0, start, 0, false});

    const std::string named = random.chance(0.7) ? datePrefix(start) + " " + events[e].name : events[e].name;
    std::string unique = named;
    for (int n = 2; !usedNames.insert(yearName + "/" + unique).second; ++n) unique = named + " " + std::to_string(n);
    const int camera = static_cast<int>(random.next() % kCameraCount);
    for (Folder& folder : events[e].folders) {
      folder.path = yearName + "/" + unique + folder.path;
      folder.time = start + (folder.edited ? random.between(2, 40) * 86400 : 0);
      folder.camera = camera;
      folders.push_back(folder);
    }
  }
  return folders;
}

// Writes one file relative to the open folder `dir`, holes and all.
void writeFile(int dir, const std::string& name, const FileImage& image, int64_t time, const std::string& where) {
  const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) fail("create " + where + name);
  for (const FileImage::Piece& piece : image.pieces) {
    const ssize_t written = pwrite(fd, piece.bytes.data(), piece.bytes.size(), static_cast<off_t>(piece.offset));
    if (written != static_cast<ssize_t>(piece.bytes.size())) fail("write " + where + name);
  }
  if (ftruncate(fd, static_cast<off_t>(image.size)) != 0) fail("truncate " + where + name);
  const timespec times[2] = {{static_cast<time_t>(time), 0}, {static_cast<time_t>(time), 0}};
  if (futimens(fd, times) != 0) fail("set time " + where + name);
  if (close(fd) != 0) fail("close " + where + name);
}

struct Counts {
  int64_t jpeg = 0;
  int64_t bitmap = 0;
  int64_t other = 0;
  uint64_t bytes = 0;
  int largest = 0;
};

std::string numbered(const char* prefix, int digits, int64_t number) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%0*lld", prefix, digits, static_cast<long long>(number));
  return text;
}

std::string timeName(const char* prefix, int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  std::tm broken{};
  gmtime_r(&t, &broken);
  char text[128];
  std::snprintf(text, sizeof text, "%s%04d%02d%02d_%02d%02d%02d", prefix, broken.tm_year + 1900, broken.tm_mon + 1,
                broken.tm_mday, broken.tm_hour, broken.tm_min, broken.tm_sec);
  return text;
}

// The files of one folder: a camera's numbered pictures with what comes
// with them (raw files, sidecars, videos), the odd scan and screenshot.
// Returns the time of the folder's last file.
int64_t fillFolder(const Options& options, const ContentMaker& maker, const Folder& folder, uint64_t index,
                   int dir, Counts& counts) {
  Random random(mixSeed(options.seed, index + 1));
  const Camera& camera = kCameras[folder.camera];
  const bool big = options.variant == Variant::big;
  const bool tiny = options.variant == Variant::tiny;
  const std::string where = options.out + "/" + folder.path + "/";
  int64_t number = random.between(1, 8000);
  int64_t time = folder.time;
  std::string lastJpeg;
  bool sidecarDone = true;
  bool thumbsDb = false;
  bool desktopIni = false;
  int notes = 0;
  for (int i = 0; i < folder.files; ++i) {
    number += random.chance(0.9) ? 1 : random.between(2, 5);
    time += random.between(4, 240);
    const std::string base = camera.prefix != nullptr ? numbered(camera.prefix, camera.digits, number)
                                                      : timeName("", time);
    const double kind = random.unit();
    std::string name;
    FileImage image;
    if (kind < 0.70) {
      JpegShape shape;
      const bool portrait = random.chance(0.25);
      shape.width = camera.width;
      shape.height = camera.height;
      if (folder.edited) {
        shape.width = static_cast<uint32_t>(random.between(1600, 3000));
        shape.height = shape.width * 2 / 3;
      }
      if (portrait) {
        if (random.chance(0.5)) std::swap(shape.width, shape.height);  // stored upright
        else shape.orientation = 6;                                     // stored on its side
      }
      shape.make = camera.make;
      shape.model = camera.model;
      shape.time = time;
      shape.exifBytes = static_cast<uint32_t>(random.between(10 * 1024, 60 * 1024));
      shape.scanBytes = static_cast<uint32_t>(big ? random.between(16 * 1024, 32 * 1024) : random.between(1024, 4096));
      if (tiny) {
        shape.exifBytes = 0;
        shape.scanBytes = static_cast<uint32_t>(random.between(64, 256));
      }
      if (big) {
        shape.fileSize = random.chance(0.15) ? static_cast<uint64_t>(random.between(200 * 1024, 1024 * 1024))
                                             : static_cast<uint64_t>(random.between(1536 * 1024, 8 * 1024 * 1024));
      }
      image = maker.jpeg(shape, random);
      const char* ext = camera.jpegExt;
      if (folder.edited) ext = random.chance(0.3) ? ".jpeg" : ".jpg";
      name = folder.edited ? base + "-bearbeitet" + ext : base + ext;
      lastJpeg = name;
      sidecarDone = false;
      ++counts.jpeg;
    } else if (kind < 0.75) {
      const bool core = random.chance(0.1);
      const int32_t width = static_cast<int32_t>(random.between(640, core ? 4000 : 5100));
      const int32_t height = static_cast<int32_t>(random.between(480, core ? 4000 : 7000));
      image = maker.bitmap(width, height, core, !core && random.chance(0.2));
      name = numbered(random.chance(0.5) ? "Scan_" : "SCAN", 4, number) + (random.chance(0.7) ? ".bmp" : ".BMP");
      ++counts.bitmap;
    } else {
      const double other = random.unit();
      if (other < 0.35 && !sidecarDone) {
        name = lastJpeg.substr(0, lastJpeg.rfind('.')) + ".xmp";
        image = maker.xmpSidecar(lastJpeg, time, random);
        sidecarDone = true;
      } else if (other < 0.60) {
        name = base + camera.rawExt;
        RawShape shape;
        shape.width = camera.width;
        shape.height = camera.height;
        shape.make = camera.make;
        shape.model = camera.model;
        shape.time = time;
        image = maker.tiffRaw(shape, static_cast<uint64_t>(random.between(18, 32)) << 20);
      } else if (other < 0.75) {
        const bool mov = camera.videoExt[1] == 'M' && camera.videoExt[2] == 'O';
        static const char kQt[5] = "qt  ";
        static const char kMp4[5] = "mp42";
        image = maker.isoMedia(mov ? kQt : kMp4, static_cast<uint64_t>(random.between(5, 400)) << 20);
        name = base + camera.videoExt;
      } else if (other < 0.83) {
        // Screenshots and panoramas, GIFs and WebPs from the web, scans.
        const auto width = static_cast<uint32_t>(random.between(800, 8000));
        const auto height = static_cast<uint32_t>(random.between(600, 3000));
        const auto size = static_cast<uint64_t>(random.between(300 * 1024, 6 * 1024 * 1024));
        const double which = random.unit();
        if (which < 0.55) {
          name = numbered(random.chance(0.5) ? "Screenshot_" : "Panorama_", 4, number) + ".png";
          image = maker.png(width, height, size);
        } else if (which < 0.65) {
          name = numbered("animation_", 4, number) + ".gif";
          image = maker.gif(width, height, size);
        } else if (which < 0.85) {
          name = numbered("web_", 4, number) + ".webp";
          image = maker.webp(width, height, size);
        } else {
          name = numbered("Scan_", 4, number) + ".tif";
          image = maker.tiffScan(width, height, size);
        }
      } else if (other < 0.89) {
        // Phone pictures: HEIC mostly, some AVIF and JPEG XL.
        static const char kHeic[5] = "heic";
        static const char kHvc1[5] = "hvc1";
        static const char kAvif[5] = "avif";
        static const char kAv01[5] = "av01";
        const auto size = static_cast<uint64_t>(random.between(900 * 1024, 3 * 1024 * 1024));
        const double which = random.unit();
        if (which < 0.7) {
          name = timeName("IMG_", time) + ".HEIC";
          image = maker.heif(kHeic, kHvc1, camera.width, camera.height, size);
        } else if (which < 0.9) {
          name = timeName("IMG_", time) + ".avif";
          image = maker.heif(kAvif, kAv01, camera.width, camera.height, size);
        } else {
          name = timeName("IMG_", time) + ".jxl";
          image = maker.jxl(camera.width, camera.height, size);
        }
      } else if (other < 0.94) {
        name = base + ".THM";
        image = maker.thumbnailFile(random);
      } else if (!thumbsDb) {
        name = "Thumbs.db";
        image = maker.compoundDocument(static_cast<uint64_t>(random.between(16, 400)) << 10);
        thumbsDb = true;
      } else if (!desktopIni) {
        name = "desktop.ini";
        image = maker.text("[.ShellClassInfo]\r\nIconResource=C:\\Windows\\System32\\imageres.dll,-113\r\n");
        desktopIni = true;
      } else {
        name = "Notiz " + std::to_string(++notes) + ".txt";
        image = maker.text("Bilder von " + folder.path + ", sortiert und ausgemistet.\n");
      }
      ++counts.other;
    }
    counts.bytes += image.size;
    writeFile(dir, name, image, time, where);
  }
  if (folder.files > counts.largest) counts.largest = folder.files;
  return time;
}

}  // namespace
}  // namespace orvelta::bench

int main(int argc, char** argv) {
  using namespace orvelta::bench;
  const Options options = parse(argc, argv);
  Random random(mixSeed(options.seed, 0));
  const std::vector<Folder> folders = planFolders(options, random);
  const ContentMaker maker;

  if (mkdir(options.out.c_str(), 0755) != 0) fail("create " + options.out);
  Counts counts;
  std::vector<int64_t> lastChange(folders.size());
  for (size_t i = 0; i < folders.size(); ++i) {
    const std::string path = options.out + "/" + folders[i].path;
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) fail("create " + path);
    lastChange[i] = folders[i].time;
    if (folders[i].files == 0) continue;
    const int dir = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) fail("open " + path);
    lastChange[i] = fillFolder(options, maker, folders[i], i, dir, counts);
    close(dir);
  }
  // Folder times last, deepest first: creating a child changes its parent's.
  // A folder shows its last file's time, or its last child's.
  for (size_t i = folders.size(); i-- > 0;) {
    const std::string path = options.out + "/" + folders[i].path;
    for (size_t j = i + 1; j < folders.size() && folders[j].path.compare(0, folders[i].path.size() + 1, folders[i].path + "/") == 0; ++j) {
      if (lastChange[j] > lastChange[i]) lastChange[i] = lastChange[j];
    }
    const int64_t t = lastChange[i];
    const timespec times[2] = {{static_cast<time_t>(t), 0}, {static_cast<time_t>(t), 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) fail("set time " + path);
  }
  int64_t newest = 0;
  for (const int64_t t : lastChange) newest = t > newest ? t : newest;
  const timespec rootTimes[2] = {{static_cast<time_t>(newest), 0}, {static_cast<time_t>(newest), 0}};
  if (utimensat(AT_FDCWD, options.out.c_str(), rootTimes, 0) != 0) fail("set time " + options.out);
  std::printf("files=%lld jpeg=%lld bitmap=%lld other=%lld folders=%zu largest_folder=%d apparent_bytes=%llu\n",
              static_cast<long long>(counts.jpeg + counts.bitmap + counts.other), static_cast<long long>(counts.jpeg),
              static_cast<long long>(counts.bitmap), static_cast<long long>(counts.other), folders.size(),
              counts.largest, static_cast<unsigned long long>(counts.bytes));
  return 0;
}
