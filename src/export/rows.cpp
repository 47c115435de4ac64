#include "export/rows.h"

#include "export/outputs/csv_field.h"
#include "export/date_text.h"
#include "export/outputs/photo_columns.h"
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
void assignPictureErrorText(std::string& out, const std::exception_ptr& error) {
  out.clear();
  try {
    std::rethrow_exception(error);
  } catch (const PictureError& failure) {
    out = failure.what();
  } catch (...) {
  }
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

// The plain table's columns are fixed and written here by hand, not from
// kPhotoColumns: the texts go straight from the folder and the name with
// line breaks as "?", no facts are made for a plain run, and the table's
// bytes must not change. The CSV round-trip test holds both forms to the
// same rows.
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

// Whether `column` is a field of the CSV form of a run with `settings`.
bool inCsvRow(const TPhotoColumn& column, const TRunSettings& settings) {
  return column.CsvHeader != nullptr && column.includedBy(settings);
}

// Appends the value of `column` as one CSV field.
void appendCsvValue(TRunContext& run, const TPhotoColumn& column, const TPhotoFacts& photo) {
  const std::string_view separator = run.Settings.Separator;
  std::string& field = run.Field;
  switch (column.Form) {
    case ColumnForm::path:
      appendCsvField(run.Row, photo.*column.Value.Text, separator, run.Settings.QuotePaths);
      return;
    case ColumnForm::text:
    case ColumnForm::optionalText:
      appendCsvField(run.Row, photo.*column.Value.Text, separator, false);
      return;
    case ColumnForm::number:
      // A negative one stays a number too.
      field.clear();
      appendDecimal(field, photo.*column.Value.Number);
      appendCsvField(run.Row, field, separator, false, CsvCell::number);
      return;
    case ColumnForm::optionalNumber: {
      const std::optional<int64_t>& number = photo.*column.Value.OptionalNumber;
      field.clear();
      if (number) appendDecimal(field, *number);
      appendCsvField(run.Row, field, separator, false, CsvCell::number);
      return;
    }
    case ColumnForm::decimal: {
      const std::optional<double>& number = photo.*column.Value.Decimal;
      field.clear();
      if (number) appendShortestDecimal(field, *number);
      appendCsvField(run.Row, field, separator, false, CsvCell::number);
      return;
    }
    case ColumnForm::date: {
      // Empty where the file has none; a broken Exif block is no error.
      const std::optional<TFileTime>& time = photo.*column.Value.Date;
      field.clear();
      if (time) appendDateText(field, *time, run.Regional);
      appendCsvField(run.Row, field, separator, false);
      return;
    }
    case ColumnForm::seriesId:
      return;  // the catalogue's own
  }
}

// The columns of kPhotoColumns as fields of CSV.
void buildCsvPhotoRow(TRunContext& run, const TPhotoFacts& photo) {
  run.Row.clear();
  bool first = true;
  for (const TPhotoColumn& column : kPhotoColumns) {
    if (!inCsvRow(column, run.Settings)) continue;
    if (!first) run.Row += run.Settings.Separator;
    first = false;
    appendCsvValue(run, column, photo);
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

  TPhotoFacts photo;
  if (settings.Csv || run.Sink != nullptr) {
    run.PathText.clear();
    appendTargetPath(run.PathText, folder, settings.PathMode, settings.StartPath.size(), false,
                     LineBreaks::kept);
    run.PathText += entry.Name;
    run.Extension.clear();
    appendExtension(run.Extension, entry.Name, LineBreaks::kept);
    photo.Path = run.PathText;
    photo.Series = run.SeriesText;
    photo.Name = entry.Name;
    photo.Extension = run.Extension;
    photo.Size = entry.Size;
    photo.Width = run.Width;
    photo.Height = run.Height;
    photo.PictureFailed = pictureFailed;
    photo.Time = entry.Time;
    photo.Captured = looked.Captured;
    if (looked.Exif != nullptr) {
      const TExifFacts& exif = *looked.Exif;
      if (exif.Make) photo.CameraMake = *exif.Make;
      if (exif.Model) photo.CameraModel = *exif.Model;
      if (exif.LensModel) photo.LensModel = *exif.LensModel;
      if (exif.Orientation) photo.Orientation = *exif.Orientation;
      photo.Latitude = exif.Latitude;
      photo.Longitude = exif.Longitude;
      photo.Altitude = exif.Altitude;
      if (exif.CapturedOffset) photo.CapturedOffset = *exif.CapturedOffset;
    }
    // A picture that could not be opened is tried again by the next run.
    if (looked.PictureOpen.Result == OpenResult::opened) {
      photo.StampSize = entry.Size;
      photo.StampModified = entry.Stamp.Modified;
      photo.StampChanged = entry.Stamp.Changed;
      photo.FileDevice = static_cast<int64_t>(entry.Id.Device);
      photo.FileInode = static_cast<int64_t>(entry.Id.Inode);
    }
    if (pictureFailed) {
      assignPictureErrorText(run.ErrorText, looked.PictureError);
      photo.Error = run.ErrorText;
    }
    photo.FirstRun = looked.FirstRun;
  }
  if (settings.Csv) {
    buildCsvPhotoRow(run, photo);
  } else {
    buildPlainPhotoRow(run, folder, looked);
  }
  run.PhotoTable->writeLine(run.Row);
  if (run.PhotoTable->takeIoResult() != 0) run.State = 102;

  if (run.Sink != nullptr) run.Sink->photoRow(photo);
}

namespace {

// Tells a spreadsheet that the table is UTF-8.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

void writeHeaderRows(TRunContext& run) {
  const TRunSettings& settings = run.Settings;
  std::string& row = run.Row;
  row.assign(kByteOrderMark);
  bool first = true;
  for (const TPhotoColumn& column : kPhotoColumns) {
    if (!inCsvRow(column, settings)) continue;
    if (!first) row += settings.Separator;
    first = false;
    appendCsvField(row, column.CsvHeader, settings.Separator, false);
  }
  run.PhotoTable->writeLine(row);
  if (run.PhotoTable->takeIoResult() != 0 && run.State == 0) run.State = 102;

  row.assign(kByteOrderMark);
  appendCsvField(row, "Serienname", settings.Separator, false);
  run.SeriesTable->writeLine(row);
  if (run.SeriesTable->takeIoResult() != 0 && run.State == 0) run.State = 101;
}

}  // namespace orvelta
