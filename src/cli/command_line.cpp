/*
 * Turns the argument list into a CommandLine. One pass from left to right writes the options into
 * the run settings; after it come the checks that need two options at once, and last the start
 * path and the tables' paths. The first problem ends the parse with a result that holds the error
 * line and otherwise only defaults, so no half-read settings go out. Help and version end it just
 * as early, and what follows them is not looked at. Nothing is printed here: the caller acts on
 * the result's action.
 */
#include "cli/command_line.h"

#include <optional>
#include <string_view>

#include "export/text/utf8_text.h"

namespace orvelta {
namespace {

// The names match exactly, upper and lower case included. No match gives nullopt, which the caller
// turns into an error that quotes the name.
std::optional<TPathMode> pathModeNamed(std::string_view name) {
  if (name == "absolute") return pmAbsolute;
  if (name == "relative") return pmRelative;
  if (name == "up") return pmRelativeUp;
  if (name == "upup") return pmRelativeUpUp;
  return std::nullopt;
}

// A read-ahead thread count: digits only, 0 to 64.
std::optional<int> threadCount(const std::string& text) {
  // Two digits are enough for 64 and keep the sum below at 99 or less, so it can't overflow. "07"
  // gives 7, while "007" is refused for its length.
  if (text.empty() || text.size() > 2) return std::nullopt;
  int count = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // "48" gives 0 * 10 + 4 = 4, then 4 * 10 + 8 = 48.
    count = count * 10 + (c - '0');
  }
  // Only 65 to 99 get as far as this and are refused.
  if (count > 64) return std::nullopt;
  return count;
}

// An argument as an error message quotes it: bytes that are no well-formed
// UTF-8 as \xHH, so that the message says which bytes were refused instead
// of showing the terminal's replacement marks.
std::string quotedArgument(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  while (!text.empty()) {
    const std::optional<Utf8Character> character = decodeUtf8(text);
    // A byte that does not decode is taken alone, so the loop moves on and a good character right
    // after it is still shown as itself.
    const size_t length = character ? character->Length : 1;
    if (character) {
      quoted.append(text.substr(0, length));
    } else {
      // Unsigned before the shift: where char is signed, a byte from 0x80 up would give a negative
      // index into kHex. 0xE4 gives the digits 14 and 4, shown as \xE4.
      const auto byte = static_cast<unsigned char>(text[0]);
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 15];
    }
    text.remove_prefix(length);
  }
  return quoted + "\"";
}

// Starts from a fresh CommandLine, not from the one being filled, so that options read before the
// error are dropped.
CommandLine usageError(std::string reason) {
  CommandLine result;
  result.action = CommandLine::Action::usageError;
  result.error = std::move(reason);
  return result;
}

}  // namespace

// The limits and defaults named here are plain text that nothing ties to the code. A change to the
// range in threadCount() or to an option's name in parseCommandLine() has to be made here too.
std::string usageText() {
  return "Aufruf: orvelta-export [Optionen] [START-ORDNER]\n"
         "Schreibt Fotos_Vemlo.txt und Serien_Vemlo.txt in den Start-Ordner\n"
#ifdef _WIN32
         "(ohne START-ORDNER: %USERPROFILE%\\fotos).\n"
#else
         "(ohne START-ORDNER: ~/fotos).\n"
#endif
         "\n"
         "Optionen:\n"
         "  --path-form absolute|relative|up|upup\n"
         "                    Pfade in Zieldateien (Vorgabe: relative)\n"
         "  --quote           Pfade in Anführungszeichen einschließen\n"
         "  --separator C     Spalten-Trennzeichen, genau ein Zeichen (Vorgabe: ;)\n"
         "  --no-extension    kein Feld f. Dateinamenerweiterung\n"
         "  --no-size         kein Feld f. Dateigröße\n"
         "  --no-dimensions   keine Felder f. Fotoabmessungen\n"
         "  --no-date         kein Feld f. Erstellungsdatum\n"
         "  --formats jpeg-bmp|all\n"
         "                    Abmessungen nur von jpg, jpeg, bmp (Vorgabe) oder auch\n"
         "                    von png, gif, webp, tif, heic, avif, jxl und Kamera-Raw\n"
         "  --capture-date    Feld f. Aufnahmedatum (Exif) nach dem Datum\n"
         "  --threads N       Hilfs-Threads, die vorauslesen, 0 bis 64 (Vorgabe: 16\n"
         "                    auf Netzlaufwerken, sonst Zahl der Prozessoren - 1, mit\n"
         "                    --sqlite - 2)\n"
         "  --keep-going      nach einer nicht lesbaren Bilddatei weitermachen: sie\n"
         "                    bekommt Breite und Höhe 0, ihr Fehler geht an stderr\n"
         "  --csv             beide Tabellen als CSV: Kopfzeile, Felder mit Trennzeichen,\n"
         "                    Anführungszeichen oder Zeilenumbruch in \"...\", UTF-8-BOM\n"
         "  --sqlite DATEI    zusätzlich eine SQLite-Datenbank DATEI (Tabellen series,\n"
         "                    photos, runs); ersetzt DATEI nur nach fehlerfreiem Lauf;\n"
         "                    unveränderte Bilder übernimmt der Lauf aus DATEI\n"
         "  --full            mit --sqlite: alle Bilder lesen, DATEI neu anlegen\n"
         "  --version         Programmname und Version\n"
         "  --help            diese Hilfe\n"
         "\n"
         "Exit-Status: 0 fehlerfrei; 1-4, 101, 102 Fehlernummer des Laufs;\n"
         "103 Datenbank nicht schreibbar (die Tabellen sind vollständig);\n"
         "90 Bilddatei nicht lesbar; 64 falscher Aufruf; 71 Systemfehler vor dem\n"
         "Lauf; 74 Standardausgabe nicht schreibbar; 130, 143, 129 abgebrochen\n"
         "(SIGINT, SIGTERM, SIGHUP), die Tabellen enden mit ganzen Zeilen.\n";
}

// The compiler joins the three parts, so ORVELTA_VERSION has to be defined as a string literal.
std::string versionText() { return "orvelta-export " ORVELTA_VERSION "\n"; }

CommandLine parseCommandLine(const std::vector<std::string>& args, const std::string& defaultStart) {
  CommandLine result;
  TRunSettings& s = result.settings;
  // Kept apart from the settings until the loop is over: this is how a second folder is noticed
  // and how the default is taken only when none was given.
  std::optional<std::string> start;
  bool optionsEnded = false;

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The size is tested first, so that "" and "-" count as folder names. After a "--" everything
    // does, even "--csv".
    if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      if (arg == "-") {
        // A lone "-" is a folder name like any other.
      } else if (!optionsEnded && !arg.empty() && arg[0] == '-') {
        // A single dash is more likely a mistyped option than a folder. A folder named "-x" can
        // still be given as "./-x" or after "--".
        return usageError("unbekannte Option: " + arg);
      }
      if (start) return usageError("mehr als ein Start-Ordner angegeben: " + arg);
      // An empty argument is an error and does not fall back to the default folder, as leaving the
      // argument out would.
      if (arg.empty()) return usageError("der Start-Ordner ist leer");
      start = arg;
      continue;
    }
    if (arg == "--") {
      // Only the first "--" is swallowed; a second one is taken as the start folder.
      optionsEnded = true;
      continue;
    }
    // "--name=value" and "--name value" both work for options with a value.
    std::string name = arg;
    std::optional<std::string> value;
    // Split at the first "=", so the value may hold more of them: "--sqlite=a=b.db" names the file
    // "a=b.db", and "--separator==" sets "=". "--separator=" has a value too, an empty one, and
    // does not take the next argument.
    if (const size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    // Has to name every option whose branch below reads *value. One left out would get there with
    // an empty optional.
    const bool takesValue = name == "--path-form" || name == "--separator" || name == "--threads" ||
                            name == "--formats" || name == "--sqlite";
    if (!takesValue && value) return usageError("die Option " + name + " hat keinen Wert");
    if (takesValue && !value) {
      if (i + 1 >= args.size()) return usageError("der Option " + name + " fehlt ihr Wert");
      // The next argument is the value whatever it looks like, and ++i keeps the loop from reading
      // it again. "--path-form --csv" is therefore refused as an unknown path form, and --csv is
      // not set.
      value = args[++i];
    }

    if (name == "--help") {
      // An error further left has already returned by now: "--help" after an unknown option gives
      // the usage error, not the help.
      result.action = CommandLine::Action::help;
      return result;
    } else if (name == "--version") {
      result.action = CommandLine::Action::version;
      return result;
    } else if (name == "--keep-going") {
      s.KeepGoing = true;
    } else if (name == "--path-form") {
      const std::optional<TPathMode> mode = pathModeNamed(*value);
      if (!mode) {
        return usageError("--path-form erwartet absolute, relative, up oder upup, nicht \"" + *value + "\"");
      }
      s.PathMode = *mode;
    } else if (name == "--separator") {
      // One character may be several bytes: "§" passes with its two, ";;" does not.
      if (!isOneUtf8Character(*value)) {
        return usageError("--separator erwartet genau ein Zeichen, nicht " + quotedArgument(*value));
      }
      // Rows end in a line break, so as a separator it would make columns look like rows. The
      // first byte is enough to tell, as both are single bytes in UTF-8.
      if ((*value)[0] == '\r' || (*value)[0] == '\n') {
        return usageError("--separator darf kein Zeilenumbruch sein");
      }
      s.Separator = *value;
    } else if (name == "--threads") {
      const std::optional<int> count = threadCount(*value);
      if (!count) return usageError("--threads erwartet eine Zahl von 0 bis 64, nicht \"" + *value + "\"");
      s.ReadAheadThreads = *count;
    } else if (name == "--formats") {
      if (*value == "jpeg-bmp") {
        s.Formats = TPictureFormats::fmJpegBmp;
      } else if (*value == "all") {
        s.Formats = TPictureFormats::fmAll;
      } else {
        return usageError("--formats erwartet jpeg-bmp oder all, nicht \"" + *value + "\"");
      }
    } else if (name == "--capture-date") {
      s.WithCaptureDate = true;
    } else if (name == "--sqlite") {
      // An empty sqlitePath stands for a run without a database, so an empty value would switch
      // the option off without a word.
      if (value->empty()) return usageError("--sqlite erwartet einen Dateinamen");
      result.sqlitePath = *value;
    } else if (name == "--full") {
      result.full = true;
    } else if (name == "--csv") {
      s.Csv = true;
    } else if (name == "--quote") {
      s.QuotePaths = true;
    } else if (name == "--no-extension") {
      s.WithExtension = false;
    } else if (name == "--no-size") {
      s.WithSize = false;
    } else if (name == "--no-dimensions") {
      s.WithDimensions = false;
    } else if (name == "--no-date") {
      s.WithDate = false;
    } else {
      return usageError("unbekannte Option: " + name);
    }
  }

  // A quote is what CSV encloses fields in: as the separator no reader
  // could tell the two apart.
  if (s.Csv && s.Separator == "\"") return usageError("--csv verträgt kein \" als Trennzeichen");

  // Tested after the loop because the two options may come in either order.
  if (result.full && result.sqlitePath.empty()) return usageError("--full gilt nur mit --sqlite");

  s.StartPath = start ? *start : defaultStart;
  // The start path is brought into its final form first, as the tables' paths are derived from the
  // settings that hold it.
  normaliseStartPath(s.StartPath);
  deriveTablePaths(s);
  return result;
}

}  // namespace orvelta
