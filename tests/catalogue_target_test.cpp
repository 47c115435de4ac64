// What --sqlite may not name: the run's own tables, however the path
// reaches them, a folder, and what is no regular file.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>

#include "cli/catalogue_target.h"
#include "test_support.h"

namespace orvelta {
namespace {

using testing::TempDir;
using testing::writeFile;

TEST(CatalogueTarget, RefusesTheTablesByAnyPathAndWhatIsNoFile) {
  TempDir dir;
  writeFile(dir / "start/Fotos_Vemlo.txt", "alt");
  writeFile(dir / "start/Serien_Vemlo.txt", "alt");
  testing::makeFolders(dir / "leer");  // no tables yet
  writeFile(dir / "alt.sqlite", "");
  std::filesystem::create_hard_link(dir / "start/Serien_Vemlo.txt", dir / "hart");
  std::string relative =
      std::filesystem::relative(dir / "start/Fotos_Vemlo.txt", std::filesystem::current_path()).string();
  // On Windows no relative path leads to another drive (the temporary
  // folder on C:, a test run from Z:): the table is named as it is.
  if (relative.empty()) relative = dir / "start/Fotos_Vemlo.txt";
#ifndef _WIN32
  std::filesystem::create_symlink(dir / "start/Fotos_Vemlo.txt", dir / "link");
  std::filesystem::create_directory_symlink("start", dir / "ordnerlink");
  std::filesystem::create_symlink("leer/Serien_Vemlo.txt", dir / "ins-leere");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
#endif

  static constexpr const char* kPhotos = "das ist die Fototabelle dieses Laufs";
  static constexpr const char* kSeries = "das ist die Serientabelle dieses Laufs";
  [[maybe_unused]] static constexpr const char* kOther = "das ist keine gewöhnliche Datei (FIFO oder Gerät)";
  const struct {
    std::string target;
    const char* start;
    const char* reason;  // nullptr: taken
  } cases[] = {
      {dir / "start/Fotos_Vemlo.txt", "start", kPhotos},
      {dir / "start/../start/Serien_Vemlo.txt", "start", kSeries},
      {relative, "start", kPhotos},
      {dir / "hart", "start", kSeries},
      {dir / "leer/Fotos_Vemlo.txt", "leer", kPhotos},
      {dir / "leer/./../leer/Serien_Vemlo.txt", "leer", kSeries},
      {dir / "start", "leer", "das ist ein Ordner"},
      {dir / "alt.sqlite", "start", nullptr},
      {dir / "neu.sqlite", "start", nullptr},
      {dir / "start/Fotos_Vemlo.txt.sqlite", "start", nullptr},
      {dir / "leer/Fotos_Vemlo.txt", "start", nullptr},  // a table of another folder
#ifndef _WIN32
      {dir / "start/fotos_vemlo.txt", "leer", nullptr},  // names differ in case
      {dir / "link", "start", kPhotos},
      {dir / "ordnerlink/Serien_Vemlo.txt", "start", kSeries},
      {dir / "ins-leere", "leer", kSeries},
      {dir / "fifo", "start", kOther},
      {"/dev/null", "start", kOther},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " for " + c.start);
    const std::string problem = catalogueTargetProblem(c.target, defaultSettingsFor(dir / c.start));
    if (c.reason == nullptr) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_EQ(problem, "--sqlite " + c.target + ": " + c.reason);
    }
  }
}

}  // namespace
}  // namespace orvelta
