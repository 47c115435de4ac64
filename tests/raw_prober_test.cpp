// Camera raws go to the prober process: whatever a raw does to the raw
// library there, the run names the file and goes on with the next raw.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "export/pictures/picture_probe.h"
#include "export/pictures/raw_prober.h"
#include "platform/paths.h"
#include "picture_fixtures.h"
#include "raw_fixtures.h"
#include "test_support.h"

namespace orvelta {
namespace {

using namespace orvelta::testing;

std::string probeRaw(const std::string& path) {
  TProbeOptions options;
  options.Formats = TPictureFormats::fmAll;
  const std::string name = std::filesystem::path(path).filename().string();
  ReadFile file = openForReading(path);
  if (!file.isOpen()) return "cannot open";
  try {
    const TProbed probed =
        probeOpenPicture(pictureKindOf(name, options.Formats), file, std::filesystem::file_size(path), options);
    return std::to_string(probed.Size.Width) + "x" + std::to_string(probed.Size.Height);
  } catch (const PictureError& error) {
    return error.what();
  }
}

const char* const kStopped = "Raw error: the raw library stopped on this file";
const char* const kOverTime = "Raw error: the raw library ran past its time on this file and was stopped";
const char* const kHeaderless = "Raw error: no camera raw header";

TEST(RawProber, EachBadRawIsNamedAndTheNextRawIsSizedByANewProber) {
  if (!rawLibraryBuilt()) GTEST_SKIP() << "built without the raw library";
  TempDir dir;
  const struct {
    const char* name;
    std::string bytes;
    const char* expected;
  } cases[] = {
      {"good.dng", rawDng(64, 48), "64x48"},
      {"abort.dng", rawAbortingDng(), kStopped},
      {"after-abort.dng", rawDng(40, 30), "40x30"},
      {"crash.dng", rawCrashingDng(), kStopped},
      {"after-crash.dng", rawDng(40, 30), "40x30"},
      // Named as a JPEG: the content sends it to the raw reader all the same.
      {"endless.jpg", rawEndlessCr3(), kOverTime},
      {"after-endless.dng", rawDng(64, 48), "64x48"},
      {"random.nef", rawHeaderless(), kHeaderless},
      {"cut.dng", rawDng(64, 48).substr(0, 6), "Raw error: Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir / c.name, c.bytes);
    EXPECT_EQ(probeRaw(dir / c.name), c.expected);
  }
}

// The whole run: with --keep-going every row is written and each bad raw
// named; without it the first bad raw ends the run as any bad picture does,
// and both tables hold every row written until then.
TEST(RawProber, RunOverBadRawsEndsByItselfWithWholeTables) {
  if (!rawLibraryBuilt()) GTEST_SKIP() << "built without the raw library";
  TempDir dir;
  writeFile(dir / "a/1-good.dng", rawDng(64, 48));
  writeFile(dir / "a/2-abort.dng", rawAbortingDng());
  writeFile(dir / "a/3-photo.jpg", makeJpeg());
  writeFile(dir / "b/1-crash.dng", rawCrashingDng());
  writeFile(dir / "b/2-endless.cr3", rawEndlessCr3());
  writeFile(dir / "b/3-random.nef", rawHeaderless());
  writeFile(dir / "b/4-good.dng", rawDng(40, 30));
  const std::string d(1, kPathDelimiter);

  const ProgramResult kept = runExporter({"--formats", "all", "--keep-going", "--no-date", "--no-size", dir.path()});
  EXPECT_EQ(kept.exitCode, 90) << kept.err;
  EXPECT_EQ(readFile(dir / "Fotos_Vemlo.txt"),
            "a" + d + "1-good.dng;a;dng;64;48\r\n" +
            "a" + d + "2-abort.dng;a;dng;0;0\r\n" +
            "a" + d + "3-photo.jpg;a;jpg;227;149\r\n" +
            "b" + d + "1-crash.dng;b;dng;0;0\r\n" +
            "b" + d + "2-endless.cr3;b;cr3;0;0\r\n" +
            "b" + d + "3-random.nef;b;nef;0;0\r\n" +
            "b" + d + "4-good.dng;b;dng;40;30\r\n" +
            "Fotos_Vemlo.txt;;txt;0;0\r\n"
            "Serien_Vemlo.txt;;txt;0;0\r\n");
  EXPECT_EQ(readFile(dir / "Serien_Vemlo.txt"), "a\r\nb\r\n\r\n");
  for (const std::string& named :
       {std::string("2-abort.dng: ") + kStopped, std::string("1-crash.dng: ") + kStopped,
        std::string("2-endless.cr3: ") + kOverTime, std::string("3-random.nef: ") + kHeaderless}) {
    EXPECT_NE(kept.err.find(named), std::string::npos) << named << "\n" << kept.err;
  }

  const ProgramResult ended = runExporter({"--formats", "all", "--no-date", "--no-size", dir.path()});
  EXPECT_EQ(ended.exitCode, 90) << ended.err;
  EXPECT_NE(ended.err.find(std::string("2-abort.dng: ") + kStopped), std::string::npos) << ended.err;
  EXPECT_EQ(readFile(dir / "Fotos_Vemlo.txt"), "a" + d + "1-good.dng;a;dng;64;48\r\n");
}

}  // namespace
}  // namespace orvelta
