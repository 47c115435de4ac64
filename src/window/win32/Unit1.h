#pragma once

// The Win32 front-end of the main window: the controls are the system's own
// (EDIT, STATIC, BUTTON) on a plain top-level window; what the window
// decides comes from window/form_logic.h, as for the Qt window.

#include <windows.h>

#include <string>

#include "export/export_platform.h"
#include "export/run_settings.h"
#include "platform/regional_settings.h"
#include "window/form_logic.h"

namespace orvelta {

// A labelled edit field: the label stands above the field, ending 3 pixels
// above its top edge.
struct TLabeledEdit {
  HWND Label = nullptr;
  HWND Edit = nullptr;
};

// A group box with its items stacked in one column; the items are children
// of the window, not of the box, so that their notifications reach the window.
struct TRadioGroup {
  HWND Box = nullptr;
  HWND Items[4] = {};
};

// The program's one window: every option of an export lives in its controls,
// four read-only fields show the target paths and a preview of one row of
// each table, and the caption doubles as the status line of a run.
class TForm1 {
 public:
  // Runs exports on `platform`; the real file system unless a test hands in
  // another. Creates the window and its controls with their defaults,
  // invisible; Show() refreshes and shows it.
  explicit TForm1(ExportPlatform& platform = systemPlatform());
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // The window; null once it has been closed.
  HWND Handle = nullptr;

  // Controls in tab order (0 to 14), which is the order they are made in.
  HWND Button1 = nullptr;         // "Start": runs the export
  TLabeledEdit LabeledEdit1;      // "Start-Pfad :": the start folder
  TLabeledEdit LabeledEdit2;      // "Zieldatei "Foto" :": the photo table's path, derived
  TLabeledEdit LabeledEdit3;      // "Zieldatei "Serie" :": the series table's path, derived
  TRadioGroup RadioGroup1;        // "Pfade in Zieldateien": the path form, item = TPathMode
  TLabeledEdit LabeledEdit4;      // "Spalten-Trennzeichen": the column separator
  HWND CheckBox1 = nullptr;       // "Feld f. Dateigröße erstellen": the size column
  HWND CheckBox2 = nullptr;       // "Felder f. Fotoabmessungen ...": width and height columns
  HWND CheckBox4 = nullptr;       // "Feld f. Erstellungsdatum erzeugen": the date column
  HWND Button3 = nullptr;         // "?": the help box
  HWND Button2 = nullptr;         // "Beenden": ends the program
  HWND CheckBox3 = nullptr;       // "Feld f. Dateinamenerweiterung": the extension column
  TLabeledEdit LabeledEdit5;      // "Datenzeile "Foto" :": a photo row's preview
  TLabeledEdit LabeledEdit6;      // "Datenzeile "Serie" :": a series row's preview
  HWND CheckBox5 = nullptr;       // "Pfade in Anführungszeichen einschließen": quoted paths
  HWND Bevel1 = nullptr;          // divides the display fields from the options

  // Runs FormShow while the window is still invisible, centres it on the
  // desktop, shows it and gives "Start" the focus.
  void Show(int showCommand = SW_SHOWNORMAL);

  // Event handlers, called from the window procedure.
  void FormShow();
  void LabeledEdit1Change();  // every option event
  void Button1Click();
  void Button2Click();
  void Button3Click();

  // Resets the caption to the title, normalises the start path and the
  // separator, and derives the target paths and both previews.
  void RefreshPreview();

  // What the controls hold now.
  TFormFields fields() const;

  // The settings of a run, as the controls hold them now (the start path as
  // the field holds it; Button1Click makes it whole).
  TRunSettings runSettings() const;

  // True while "Start" runs an export.
  bool running() const { return running_; }

  // What the message loop does with `message` before it is dispatched:
  // Tab and Shift+Tab move through the tab order (entering an edit field
  // selects its text), Enter presses a focused button, the arrow keys move
  // in the radio group. True when the message has been dealt with.
  bool preTranslate(MSG& message);

  // The program's message loop, until the window is closed; the exit code.
  int runMessageLoop();

  // The window's scale: positions and sizes are multiplied by the window
  // font's text height over 13 (1 at 96 dots per inch).
  int scaled(int pixels) const;

 private:
  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  void command(HWND control, int notification);
  void createFonts();
  void createControls();
  HWND createControl(const wchar_t* className, const std::string& text, DWORD style, DWORD extendedStyle,
                     int left, int top, int width, int height, HFONT font);
  TLabeledEdit createLabeledEdit(const std::string& label, const std::string& text, bool display, int left,
                                 int top, int width, int height);
  void createRadioGroup(int left, int top, int width, int height, int selected);
  HWND createCheckBox(const std::string& caption, bool checked, int left, int top, int width, int height);
  HWND createButton(const std::string& caption, int left, int top, int width, int height);
  void moveFocus(bool backwards);
  int selectedPathForm() const;
  void keepTabStopOnSelection();
  void writeFields(const TFormFields& before, const TFormFields& after);
  bool isDisplayField(HWND control) const;

  ExportPlatform& platform_;
  TRegionalSettings regional_;  // read once, when the window is made
  std::string defaultStartPath_;
  HFONT font_ = nullptr;        // the window font, owned
  HFONT displayFont_ = nullptr; // bold, for the display fields, owned
  HBRUSH displayBrush_ = nullptr;
  int textHeight_ = 13;
  HWND focus_ = nullptr;        // the control that had the focus when the window was left
  int pathForm_ = pmRelative;   // the item selected at the last refresh or click
  int refreshDepth_ = 0;
  int nextControlId_ = 100;     // clear of IDOK and IDCANCEL
  bool activating_ = false;     // the window gets the focus back as a whole
  bool running_ = false;
  bool shown_ = false;
};

}  // namespace orvelta
