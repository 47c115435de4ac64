#include "export/rows.h"

#include "export/outputs/csv_field.h"
#include "export/date_text.h"
#include "export/pictures/picture_probe.h"
#include "export/outputs/row_sink.h"
#include "export/target_path.h"
#include "export/text/text.h"
#include "platform/paths.h"

namespace orvelta {

void appendExtension(std::string& out, std::string_view name, LineBreaks breaks) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return;
  const size_t start = out.size();
  appendName(out, name.substr(dot + 1), breaks);
  for (size_t i = start; i < out.size(); ++i) out[i] = lowerAscii(out[i]);
}

namespace {

// Tells the reporter of the picture error `error`; false when it is not a
// PictureError at all (out of memory, say), which no setting goes past.
bool reportPictureError(TRunContext& run, const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const PictureError& failure) {
    run.Reporter.pictureFailed(run.Caption, failure.what());
    return true;
  } catch (...) {
    return false;
  }
}

// The message of the picture error `error`, which is a PictureError.
std::string pictureErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const PictureError& failure) {
    return failure.what();
  } catch (...) {
    return {};
  }
}

// The CSV form's separator between fields and the field itself.
void appendCsv(TRunContext& run, std::string_view field, bool enclose = false, CsvCell cell = CsvCell::text) {
  run.Row += run.Settings.Separator;
  appendCsvField(run.Row, field, run.Settings.Separator, enclose, cell);
}

// A size or dimension; a negative one stays a number too.
void appendCsvNumber(TRunContext& run, int64_t value) {
  run.Field.clear();
  appendDecimal(run.Field, value);
  appendCsv(run, run.Field, false, CsvCell::number);
}

void writeSeriesRow(TRunContext& run, std::string_view folder) {
  const TRunSettings& settings = run.Settings;
  const size_t startLength = settings.StartPath.size();
  run.LastFolder.assign(folder);
  run.SeriesName.clear();
  appendTargetPath(run.SeriesName, folder, settings.PathMode, startLength, true);
  std::string& row = run.Row;
  row.clear();
  if (settings.Csv || run.Sink != nullptr) {
    run.SeriesText.clear();
    appendTargetPath(run.SeriesText, folder, settings.PathMode, startLength, true, LineBreaks::kept);
  }
  if (settings.Csv) {
    // A row of one empty field would be an empty line, which CSV readers
    // skip: in quotes it stays a row.
    appendCsvField(row, run.SeriesText, settings.Separator, settings.QuotePaths || run.SeriesText.empty());
  } else {
    row += run.Quote;
    row += run.SeriesName;
    row += run.Quote;
  }
  run.SeriesTable->writeLine(row);
  if (run.SeriesTable->takeIoResult() != 0) run.State = 101;
  if (run.Sink != nullptr) {
    std::string_view relative = folder.substr(std::min(startLength, folder.size()));
    if (!relative.empty()) relative.remove_suffix(1);  // the final delimiter
    run.Sink->seriesRow({run.SeriesText, relative});
  }
}

void buildPlainPhotoRow(TRunContext& run, std::string_view folder, const TLookedUpEntry& looked) {
  const TRunSettings& settings = run.Settings;
  const TSearchRec& entry = looked.Entry;
  std::string& row = run.Row;
  row.clear();
  row += run.Quote;
  appendTargetPath(row, folder, settings.PathMode, settings.StartPath.size(), false);
  appendNameText(row, entry.Name);
  row += run.Quote;
  row += settings.Separator;
  row += run.Quote;
  row += run.SeriesName;
  row += run.Quote;
  if (settings.WithExtension) {
    row += settings.Separator;
    appendExtension(row, entry.Name);
  }
  if (settings.WithSize) {
    row += settings.Separator;
    appendDecimal(row, entry.Size);
  }
  if (settings.WithDimensions) {
    row += settings.Separator;
    appendDecimal(row, run.Width);
    row += settings.Separator;
    appendDecimal(row, run.Height);
  }
  if (settings.WithDate) {
    row += settings.Separator;
    appendDateText(row, entry.Time, run.Regional);
  }
  if (settings.WithCaptureDate) {
    // Empty where the file has none; a broken Exif block is no error.
    row += settings.Separator;
    if (looked.Captured) appendDateText(row, *looked.Captured, run.Regional);
  }
}

// The same columns as fields of CSV; PathText and SeriesText are made.
void buildCsvPhotoRow(TRunContext& run, const TLookedUpEntry& looked) {
  const TRunSettings& settings = run.Settings;
  const TSearchRec& entry = looked.Entry;
  std::string& row = run.Row;
  row.clear();
  appendCsvField(row, run.PathText, settings.Separator, settings.QuotePaths);
  appendCsv(run, run.SeriesText, settings.QuotePaths);
  if (settings.WithExtension) {
    run.Field.clear();
    appendExtension(run.Field, entry.Name, LineBreaks::kept);
    appendCsv(run, run.Field);
  }
  if (settings.WithSize) appendCsvNumber(run, entry.Size);
  if (settings.WithDimensions) {
    appendCsvNumber(run, run.Width);
    appendCsvNumber(run, run.Height);
  }
  if (settings.WithDate) {
    run.Field.clear();
    appendDateText(run.Field, entry.Time, run.Regional);
    appendCsv(run, run.Field);
  }
  if (settings.WithCaptureDate) {
    run.Field.clear();
    if (looked.Captured) appendDateText(run.Field, *looked.Captured, run.Regional);
    appendCsv(run, run.Field);
  }
}

}  // namespace

void ProcessFile(TRunContext& run, std::string_view folder, const TLookedUpEntry& looked) {
  const TRunSettings& settings = run.Settings;
  const TSearchRec& entry = looked.Entry;
  ++run.FileCount;

  std::string& caption = run.Caption;
  caption.clear();
  if (run.State != 0) {
    static constexpr char kPrefix[] = {'S', 'c', 'h', 'r', 'e', 'i', 'b', 'f', 'e', 'h', 'l',
                                       'e', 'r', ' ', '!', '!', ' ', '(', '.', '.', '.',
                                       kPathDelimiter};
    caption.append(kPrefix, sizeof kPrefix);
    appendNameText(caption, entry.Name);
    caption += ')';
    run.Reporter.setStatusCaption(caption, CaptionKind::writeError);
    return;
  }
  appendNameText(caption, folder);
  appendNameText(caption, entry.Name);
  run.Reporter.setStatusCaption(caption, CaptionKind::progress);

  if (run.LastFolder != folder) writeSeriesRow(run, folder);

  bool pictureFailed = false;
  if (settings.WithDimensions) {
    run.Width = 0;
    run.Height = 0;
    if (looked.PictureError) {
      if (!reportPictureError(run, looked.PictureError) || !settings.KeepGoing) {
        std::rethrow_exception(looked.PictureError);
      }
      pictureFailed = true;
    } else {
      run.Width = looked.Picture.Width;
      run.Height = looked.Picture.Height;
    }
  }

  if (settings.Csv || run.Sink != nullptr) {
    run.PathText.clear();
    appendTargetPath(run.PathText, folder, settings.PathMode, settings.StartPath.size(), false,
                     LineBreaks::kept);
    run.PathText += entry.Name;
  }
  if (settings.Csv) {
    buildCsvPhotoRow(run, looked);
  } else {
    buildPlainPhotoRow(run, folder, looked);
  }
  run.PhotoTable->writeLine(run.Row);
  if (run.PhotoTable->takeIoResult() != 0) run.State = 102;

  if (run.Sink != nullptr) {
    TPhotoFacts photo;
    photo.Path = run.PathText;
    photo.Name = entry.Name;
    run.Field.clear();
    appendExtension(run.Field, entry.Name, LineBreaks::kept);
    photo.Extension = run.Field;
    photo.Size = entry.Size;
    photo.Width = run.Width;
    photo.Height = run.Height;
    photo.PictureFailed = pictureFailed;
    photo.Time = entry.Time;
    photo.Captured = looked.Captured;
    // A picture that could not be opened is tried again by the next run.
    photo.KnownFile = looked.PictureOpen.Result == OpenResult::opened;
    photo.Stamp = entry.Stamp;
    photo.Id = entry.Id;
    std::string error;
    if (pictureFailed) error = pictureErrorText(looked.PictureError);
    photo.Error = error;
    photo.FirstRun = looked.FirstRun;
    run.Sink->photoRow(photo);
  }
}

namespace {

// Tells a spreadsheet that the table is UTF-8.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

// The column names are those the help box numbers the photo table's columns by.
void writeHeaderRows(TRunContext& run) {
  const TRunSettings& settings = run.Settings;
  std::string& row = run.Row;
  row.assign(kByteOrderMark);
  appendCsvField(row, "URL Foto", settings.Separator, false);
  appendCsv(run, "Serienname");
  if (settings.WithExtension) appendCsv(run, "Dateinamenerweiterung");
  if (settings.WithSize) appendCsv(run, "Foto-Größe in Byte");
  if (settings.WithDimensions) {
    appendCsv(run, "Foto-Breite");
    appendCsv(run, "Foto-Höhe");
  }
  if (settings.WithDate) appendCsv(run, "Foto-Datei-Erstellungsdatum");
  if (settings.WithCaptureDate) appendCsv(run, "Aufnahmedatum");
  run.PhotoTable->writeLine(row);
  if (run.PhotoTable->takeIoResult() != 0 && run.State == 0) run.State = 102;

  row.assign(kByteOrderMark);
  appendCsvField(row, "Serienname", settings.Separator, false);
  run.SeriesTable->writeLine(row);
  if (run.SeriesTable->takeIoResult() != 0 && run.State == 0) run.State = 101;
}

}  // namespace orvelta
