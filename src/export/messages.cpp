/*
 * Turns a run's numeric state into the German text of its message box: the sentence for the state
 * is looked up and framed with the number.
 */
#include "export/messages.h"

namespace orvelta {

const char* runStateMessage(int32_t state) {
  switch (state) {
    case 1: return "Fehler beim Anlegen der Fotodatei";
    case 2: return "Fehler beim Anlegen der Seriendatei";
    case 3: return "Fehler beim Datei Öffnen";
    case 4: return "Fehler beim Dateischließen";
    case 101: return "Fehler beim Schreiben der Seriendatei";
    case 102: return "Fehler beim Schreiben der Fotodatei";
    case kRowSinkFailed: return "Fehler beim Schreiben der Datenbank";
    default: return "Unbekannter Fehler";
  }
}

std::string runErrorText(int32_t state) {
  return "Ein Fehler (" + std::to_string(state) + ") ist aufgetreten !\r\n" +
         runStateMessage(state) + " !";
}

std::string errorBoxText(const std::string& message) {
  // Compared as unsigned, the last UTF-8 byte of an umlaut (128 or more) lies above "." and gets
  // its point; "!" (33) lies below "." (46).
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

}  // namespace orvelta
