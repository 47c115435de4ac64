/*
 * Builds the help box's text as one QString from a fixed list of lines, in the order they are
 * shown.
 */
#include "window/help_text.h"

#include <QStringList>

namespace orvelta {

QString helpText() {
  // An empty QString() adds no characters of its own, so it leaves just a line break and shows as
  // a blank line. ORVELTA_VERSION must be a plain string literal, because the compiler joins it to
  // "Version " before QStringLiteral takes the result.
  const QStringList lines = {
      QStringLiteral("Erzeuge aus Verzeichnisstruktur mit Bilddateien zwei Tabellen (TXT-Dateien)"),
      QStringLiteral("für den Import in eine Datenbank, Tabellenkalkulation o.ä."),
      QStringLiteral("1x Seriendatei (jede Zeile entspricht einem Verzeichnis)"),
      QStringLiteral("1x Fotodatei (jede Zeile entspricht einer Bilddatei)"),
      QString(),
      QStringLiteral("Reihenfolge d. Spalten in Fotodatei (wenn alle Häkchen gesetzt):"),
      QStringLiteral(" 1. URL Foto"),
      QStringLiteral(" 2. Serienname (sollte in DB mit Seriendatei verknüpft werden)"),
      QStringLiteral(" 3. Dateinamenerweiterung"),
      QStringLiteral(" 4. Foto-Größe in Byte"),
      QStringLiteral(" 5. Foto-Breite (bmp,jpg,jpeg) oder 0"),
      QStringLiteral(" 6. Foto-Höhe (bmp,jpg,jpeg) oder 0"),
      QStringLiteral(" 7. Foto-Datei-Erstellungsdatum"),
      QString(),
      QString(),
      QString(),
      QStringLiteral("Orvelta"),
      QStringLiteral("Version " ORVELTA_VERSION),
      QStringLiteral("Listet Ordnerbäume mit Bildern als Text-Tabellen auf."),
  };
  QString text;
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  return text;
}

}  // namespace orvelta
