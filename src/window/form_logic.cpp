/*
 * Turns the raw contents of the window's controls into consistent fields, and those fields into
 * the settings of a run. Data flows from defaultFormFields() through refreshedFields(), which
 * derives paths and previews, to formRunSettings(), which copies the result without checking or
 * deriving anything. A refresh therefore has to come before the settings are taken. The functions
 * keep no state between calls.
 */
#include "window/form_logic.h"

#include <utility>

#include "platform/paths.h"

namespace orvelta {
namespace {

// The relative prefix of one level up: "../" on Linux, "..\" on Windows.
std::string upPrefix() { return std::string("..") + kPathDelimiter; }

// The last code point of UTF-8 `text`, its continuation bytes kept with it.
// Bytes that form no code point (a continuation byte without its lead) are
// taken one by one, as the last byte alone.
std::string lastCodePoint(const std::string& text) {
  const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  // `text` must not be empty, or size() - 1 would wrap around; refreshedFields() puts in ";"
  // before it calls this.
  const std::size_t last = text.size() - 1;
  // Steps back over at most three continuation bytes, the most a UTF-8 lead byte can have. For
  // "aä" (61 C3 A4) it starts at A4, stops at C3 and returns both bytes; for "a;" it doesn't move
  // and returns ";".
  std::size_t lead = last;
  while (lead > 0 && last - lead < 3 && (byte(lead) & 0xC0) == 0x80) --lead;
  if (lead == last || (byte(lead) & 0xC0) != 0xC0) return text.substr(last);
  return text.substr(lead);
}

// The path part of a preview: the path form's prefix, then the placeholder.
std::string previewPath(const TFormFields& fields) {
  std::string path;
  switch (fields.PathForm) {
    case pmAbsolute: path = fields.StartPath; break;
    case pmRelativeUp: path = upPrefix(); break;
    case pmRelativeUpUp: path = upPrefix() + upPrefix(); break;
    default: break;
  }
  return path + "[Pfad]";
}

}  // namespace

TFormFields defaultFormFields(std::string startPath) {
  TFormFields fields;
  fields.StartPath = std::move(startPath);
  fields.Separator = ";";
  return fields;
}

TFormFields refreshedFields(const TFormFields& fields, std::string_view defaultStartPath) {
  TFormFields result = fields;

  if (result.StartPath.empty()) result.StartPath = std::string(defaultStartPath);
  // Has to run before the next two lines, which append the file names without adding a delimiter,
  // and before previewPath(), which shows this start path for pmAbsolute.
  normaliseStartPath(result.StartPath);
  result.PhotoTablePath = result.StartPath + kPhotoTableName;
  result.SeriesTablePath = result.StartPath + kSeriesTableName;

  // Typing a character at the end of the field replaces the one before it.
  if (result.Separator.empty()) result.Separator = ";";
  result.Separator = lastCodePoint(result.Separator);

  const std::string quote = result.QuotePaths ? "\"" : "";
  const std::string& separator = result.Separator;
  const std::string path = previewPath(result);
  // With relative paths, no quotes, ";" and all boxes set, this grows to
  // "[Pfad]DATEINAME;[Pfad];ERWEITERUNG;BYTES;BREITE;HÖHE;DATEIDATUM", and the series preview is
  // "[Pfad]". Quotes enclose only the two path columns.
  std::string photo = quote + path + "DATEINAME" + quote + separator + quote + path + quote;
  if (result.WithExtension) photo += separator + "ERWEITERUNG";
  if (result.WithSize) photo += separator + "BYTES";
  if (result.WithDimensions) photo += separator + "BREITE" + separator + "HÖHE";
  if (result.WithDate) photo += separator + "DATEIDATUM";
  result.PhotoPreview = std::move(photo);
  result.SeriesPreview = quote + path + quote;
  return result;
}

// Counts bytes, not characters: 1 for ";" but 2 for "ä", so a toolkit that counts in other units
// has to convert it.
std::size_t separatorCaret(const TFormFields& fields) { return fields.Separator.size(); }

std::string pathFormCaption(int item) {
  switch (item) {
    case pmAbsolute: return "Absolute Pfade";
    case pmRelative: return "Relative Pfade";
    case pmRelativeUp: return "Relative Pfade (" + upPrefix() + "?)";
    case pmRelativeUpUp: return "Relative Pfade (" + upPrefix() + upPrefix() + "?)";
    default: return {};
  }
}

TRunSettings formRunSettings(const TFormFields& fields) {
  TRunSettings settings;
  settings.StartPath = fields.StartPath;
  settings.PhotoTablePath = fields.PhotoTablePath;
  settings.SeriesTablePath = fields.SeriesTablePath;
  settings.Separator = fields.Separator;
  // The cast checks nothing, so the radio group's item order must match the values of TPathMode.
  settings.PathMode = static_cast<TPathMode>(fields.PathForm);
  settings.QuotePaths = fields.QuotePaths;
  settings.WithExtension = fields.WithExtension;
  settings.WithSize = fields.WithSize;
  settings.WithDimensions = fields.WithDimensions;
  settings.WithDate = fields.WithDate;
  return settings;
}

std::string helpText() {
  static const char* const kLines[] = {
      "Erzeuge aus Verzeichnisstruktur mit Bilddateien zwei Tabellen (TXT-Dateien)",
      "für den Import in eine Datenbank, Tabellenkalkulation o.ä.",
      "1x Seriendatei (jede Zeile entspricht einem Verzeichnis)",
      "1x Fotodatei (jede Zeile entspricht einer Bilddatei)",
      "",
      "Reihenfolge d. Spalten in Fotodatei (wenn alle Häkchen gesetzt):",
      " 1. URL Foto",
      " 2. Serienname (sollte in DB mit Seriendatei verknüpft werden)",
      " 3. Dateinamenerweiterung",
      " 4. Foto-Größe in Byte",
      " 5. Foto-Breite (bmp,jpg,jpeg) oder 0",
      " 6. Foto-Höhe (bmp,jpg,jpeg) oder 0",
      " 7. Foto-Datei-Erstellungsdatum",
      "",
      "",
      "",
      "Orvelta",
      "Version " ORVELTA_VERSION,
      "Listet Ordnerbäume mit Bildern als Text-Tabellen auf.",
  };
  std::string text;
  for (const char* line : kLines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string applicationTitle(std::string_view executablePath) {
  const std::size_t folderEnd = executablePath.find_last_of("/\\");
  std::string_view name = folderEnd == std::string_view::npos ? executablePath : executablePath.substr(folderEnd + 1);
  // Without a dot, find() gives npos and substr() keeps the whole name.
  // "/opt/My.App/FotoLISTE.v2.exe" becomes "FotoLISTE" here and "Fotoliste" after the loop; the
  // folder's dot doesn't count because the folder is already gone.
  name = name.substr(0, name.find('.'));
  std::string title(name);
  for (std::size_t i = 1; i < title.size(); ++i) {
    if (title[i] >= 'A' && title[i] <= 'Z') title[i] = static_cast<char>(title[i] - 'A' + 'a');
  }
  return title;
}

}  // namespace orvelta
