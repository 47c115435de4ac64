#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "export/outputs/row_sink.h"
#include "export/run_settings.h"
#include "platform/file_time.h"

namespace orvelta {

// How a column's value is written.
enum class ColumnForm {
  seriesId,  // the catalogue's reference to the series row the photo belongs to
  path,      // a text in the run's path form: CSV encloses it in quotes with --quote
  text,      // a text as it is
  optionalText,    // a text as it is; NULL in the catalogue when empty
  number,    // an integer
  optionalNumber,  // an integer where there is one: an empty field in CSV, NULL in the catalogue
  decimal,   // a real number where there is one, in CSV with a '.' and as few digits as give it back
  date,      // a local date and time: the regional date text in CSV, ISO 8601 in the
             // catalogue; an empty field in CSV and NULL in the catalogue when there is none
};

// Where TPhotoFacts holds a column's value: the one member its form reads.
struct TFactsMember {
  constexpr TFactsMember(std::nullptr_t) {}
  constexpr TFactsMember(std::string_view TPhotoFacts::*text) : Text(text) {}
  constexpr TFactsMember(int64_t TPhotoFacts::*number) : Number(number) {}
  constexpr TFactsMember(std::optional<int64_t> TPhotoFacts::*number) : OptionalNumber(number) {}
  constexpr TFactsMember(std::optional<double> TPhotoFacts::*decimal) : Decimal(decimal) {}
  constexpr TFactsMember(std::optional<TFileTime> TPhotoFacts::*date) : Date(date) {}
  std::string_view TPhotoFacts::*Text = nullptr;                  // path, text, optionalText
  int64_t TPhotoFacts::*Number = nullptr;                         // number
  std::optional<int64_t> TPhotoFacts::*OptionalNumber = nullptr;  // optionalNumber
  std::optional<double> TPhotoFacts::*Decimal = nullptr;          // decimal
  std::optional<TFileTime> TPhotoFacts::*Date = nullptr;          // date
};

// One column of the photo rows of the CSV form and of the catalogue.
struct TPhotoColumn {
  ColumnForm Form;
  const char* CsvHeader;  // the header row's text; nullptr: no CSV field
  // The photos table's column as its CREATE TABLE has it: the name, a
  // space, the type and constraints; nullptr: not in the catalogue.
  const char* CatalogueColumn;
  bool TRunSettings::*Setting;  // the setting that includes it; nullptr: always there
  TFactsMember Value;

  // Whether a run with `settings` writes the value. A column left out is
  // no CSV field and NULL in the catalogue.
  bool includedBy(const TRunSettings& settings) const { return Setting == nullptr || settings.*Setting; }
  // The catalogue column's name: its definition up to the first space.
  std::string_view catalogueName() const {
    const std::string_view column = CatalogueColumn;
    return column.substr(0, column.find(' '));
  }
};

// The photo row's columns, in the order of both the CSV row and the
// catalogue's photos table (after its id). They are the table in
// photo_columns.cpp: a new column is a line there and its value in
// TPhotoFacts.
extern const std::span<const TPhotoColumn> kPhotoColumns;

}  // namespace orvelta
