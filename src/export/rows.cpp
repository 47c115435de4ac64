#include "export/rows.h"

#include "export/date_text.h"
#include "export/picture_probe.h"
#include "export/target_path.h"
#include "export/text.h"
#include "platform/paths.h"

namespace orvelta {

void appendExtension(std::string& out, std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return;
  const size_t start = out.size();
  appendNameText(out, name.substr(dot + 1));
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

void writeSeriesRow(TRunContext& run, std::string_view folder) {
  const TRunSettings& settings = run.Settings;
  run.LastFolder.assign(folder);
  run.SeriesName.clear();
  appendTargetPath(run.SeriesName, folder, settings.PathMode, settings.StartPath.size(), true);
  std::string& row = run.Row;
  row.clear();
  row += run.Quote;
  row += run.SeriesName;
  row += run.Quote;
  run.SeriesTable->writeLine(row);
  if (run.SeriesTable->takeIoResult() != 0) run.State = 101;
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
    run.Width = 0;
    run.Height = 0;
    if (looked.PictureError) {
      if (!reportPictureError(run, looked.PictureError) || !settings.KeepGoing) {
        std::rethrow_exception(looked.PictureError);
      }
    } else {
      run.Width = looked.Picture.Width;
      run.Height = looked.Picture.Height;
    }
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
  run.PhotoTable->writeLine(row);
  if (run.PhotoTable->takeIoResult() != 0) run.State = 102;
}

}  // namespace orvelta
