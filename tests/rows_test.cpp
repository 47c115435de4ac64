/*
 * Checks how a path becomes the text written in the tables and how the extension is taken from a
 * file name. MakeTargetPath gets the path, the path form, the length of the start folder and a
 * flag that is true for series and false for photos. appendExtension adds its result to a string
 * the caller owns.
 */
#include <gtest/gtest.h>

#include <string>

#include "export/rows.h"
#include "export/target_path.h"
#include "test_support.h"

namespace orvelta {
namespace {

// Paths written with "/" for the system's delimiter.
TEST(MakeTargetPath, FourFormsOfSeriesNamesAndPhotoPaths) {
  using testing::native;
  const std::string start = native("/home/anna/fotos/");
  const struct {
    TPathMode mode;
    const char* startSeries;
    const char* romSeries;
    const char* photo;
  } cases[] = {
      {pmAbsolute, "/home/anna/fotos", "/home/anna/fotos/2005/rom", "/home/anna/fotos/2005/rom/a.jpg"},
      {pmRelative, "", "2005/rom", "2005/rom/a.jpg"},
      {pmRelativeUp, "..", "../2005/rom", "../2005/rom/a.jpg"},
      {pmRelativeUpUp, "../..", "../../2005/rom", "../../2005/rom/a.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.photo);
    EXPECT_EQ(MakeTargetPath(start, c.mode, start.size(), true), native(c.startSeries));
    // With true the final delimiter goes: "/home/anna/fotos/2005/rom/" without the 17 bytes of the
    // start folder and without its last "/" is "2005/rom".
    EXPECT_EQ(MakeTargetPath(start + native("2005/rom/"), c.mode, start.size(), true), native(c.romSeries));
    EXPECT_EQ(MakeTargetPath(start + native("2005/rom/a.jpg"), c.mode, start.size(), false), native(c.photo));
  }
}

TEST(MakeTargetPath, RemovesStartByCountAndLineBreaksBecomeQuestionMarks) {
  // The start folder part is dropped by its length, not compared.
  EXPECT_EQ(MakeTargetPath("/X/y/z.jpg", pmRelative, 3, false), "y/z.jpg");
  // The count 3 takes off "/a/"; LF and CR then become one "?" each.
  EXPECT_EQ(MakeTargetPath("/a/zwei\nzeilen\r.jpg", pmRelative, 3, false), "zwei?zeilen?.jpg");
  // The count is larger than the empty path here, and the result must still be empty.
  EXPECT_EQ(MakeTargetPath("", pmRelative, 3, true), "");
}

TEST(ExtensionColumn, TextAfterLastDotLowerCasedAToZOnly) {
  const struct {
    const char* name;
    const char* extension;
  } cases[] = {
      {"Foto.JPG", "jpg"}, {"archiv.tar.gz", "gz"}, {".profile", "profile"},
      {"README", ""},      {"name.", ""},           {"Bild.TIF", "tif"},
      {"x.ÄÖ", "ÄÖ"},      {"a.b\nc", "b?c"},
  };
  for (const auto& c : cases) {
    std::string out;
    appendExtension(out, c.name);
    EXPECT_EQ(out, c.extension) << c.name;
  }
}

}  // namespace
}  // namespace orvelta
