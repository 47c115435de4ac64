#include "export/outputs/photo_columns.h"

#include <algorithm>
#include <iterator>

namespace orvelta {
namespace {

// Short names keep each column on one line.
using enum ColumnForm;
using F = TPhotoFacts;
using S = TRunSettings;

// A new column is a new line at the end of this table and its value in
// TPhotoFacts: the CSV header and row, the photos table, its INSERT and its
// binds are all made from here. It goes at the end because existing
// catalogues, and the queries over them, rely on the columns before it. The
// CSV headers are the names the help box numbers the photo table's columns
// by; the catalogue stores the series as a reference, the CSV form as its
// name. The plain tables' fixed columns are written by hand
// (buildPlainPhotoRow in rows.cpp).
constexpr TPhotoColumn kColumns[] = {
    // form    CSV header                     catalogue column      included by          value
    {seriesId, nullptr, "series_id INTEGER NOT NULL REFERENCES series(id)", nullptr, nullptr},
    {path,     "URL Foto",                    "path TEXT NOT NULL", nullptr,             &F::Path},
    {path,     "Serienname",                  nullptr,              nullptr,             &F::Series},
    {text,     nullptr,                       "name TEXT NOT NULL", nullptr,             &F::Name},
    {text,     "Dateinamenerweiterung",       "extension TEXT",     &S::WithExtension,   &F::Extension},
    {number,   "Foto-Größe in Byte",          "size INTEGER",       &S::WithSize,        &F::Size},
    {number,   "Foto-Breite",                 "width INTEGER",      &S::WithDimensions,  &F::Width},
    {number,   "Foto-Höhe",                   "height INTEGER",     &S::WithDimensions,  &F::Height},
    {date,     "Foto-Datei-Erstellungsdatum", "modified TEXT",      &S::WithDate,        &F::Time},
    {date,     "Aufnahmedatum",               "captured TEXT",      &S::WithCaptureDate, &F::Captured},
    // What else the Exif block tells, with the capture date.
    {optionalText,   "Kamera-Hersteller",   "camera_make TEXT",      &S::WithCaptureDate, &F::CameraMake},
    {optionalText,   "Kamera-Modell",       "camera_model TEXT",     &S::WithCaptureDate, &F::CameraModel},
    {optionalText,   "Objektiv",            "lens_model TEXT",       &S::WithCaptureDate, &F::LensModel},
    {optionalNumber, "Ausrichtung",         "orientation INTEGER",   &S::WithCaptureDate, &F::Orientation},
    {decimal,        "Breitengrad",         "latitude REAL",         &S::WithCaptureDate, &F::Latitude},
    {decimal,        "Längengrad",          "longitude REAL",        &S::WithCaptureDate, &F::Longitude},
    {decimal,        "Höhe in Metern",      "altitude REAL",         &S::WithCaptureDate, &F::Altitude},
    {optionalText,   "Zeitzone der Aufnahme", "captured_offset TEXT", &S::WithCaptureDate, &F::CapturedOffset},
    // What a later run tells an unchanged file by, and what it takes from
    // the row then: the catalogue's alone.
    {optionalNumber, nullptr, "stamp_size INTEGER",     nullptr, &F::StampSize},
    {optionalNumber, nullptr, "stamp_modified INTEGER", nullptr, &F::StampModified},
    {optionalNumber, nullptr, "stamp_changed INTEGER",  nullptr, &F::StampChanged},
    {optionalNumber, nullptr, "file_device INTEGER",    nullptr, &F::FileDevice},
    {optionalNumber, nullptr, "file_inode INTEGER",     nullptr, &F::FileInode},
    {optionalText,   nullptr, "picture_error TEXT",     nullptr, &F::Error},
    {number,         nullptr, "first_run INTEGER",      nullptr, &F::FirstRun},
};

// How many members of TPhotoFacts a column names.
constexpr int members(const TFactsMember& value) {
  return (value.Text != nullptr) + (value.Number != nullptr) + (value.OptionalNumber != nullptr) +
         (value.Decimal != nullptr) + (value.Date != nullptr);
}

// Each form reads its own member of TPhotoFacts; the series reference is
// the catalogue's alone.
constexpr bool wellFormed(const TPhotoColumn& column) {
  const TFactsMember& value = column.Value;
  switch (column.Form) {
    case seriesId:
      return column.CsvHeader == nullptr && column.CatalogueColumn != nullptr && members(value) == 0;
    case path:
    case text:
    case optionalText: return value.Text && members(value) == 1;
    case number: return value.Number && members(value) == 1;
    case optionalNumber: return value.OptionalNumber && members(value) == 1;
    case decimal: return value.Decimal && members(value) == 1;
    case date: return value.Date && members(value) == 1;
  }
  return false;
}
static_assert(std::all_of(std::begin(kColumns), std::end(kColumns), wellFormed));

}  // namespace

const std::span<const TPhotoColumn> kPhotoColumns{kColumns};

}  // namespace orvelta
