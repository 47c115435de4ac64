#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QPushButton>
#include <QWidget>

#include "export/export_platform.h"
#include "export/run_settings.h"
#include "platform/regional_settings.h"
#include "window/form_logic.h"
#include "window/qt/labeled_edit.h"
#include "window/qt/radio_group.h"

namespace orvelta {

// The program's one window: every option of an export lives in its controls,
// four read-only fields show the target paths and a preview of one row of
// each table, and the caption doubles as the status line of a run.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Runs exports on `platform`; the real file system unless a test hands in
  // another.
  explicit TForm1(ExportPlatform& platform = systemPlatform(), QWidget* parent = nullptr);

  // Controls from top to bottom; all positions are fixed.
  LabeledEdit* LabeledEdit2 = nullptr;  // "Zieldatei "Foto" :": the photo table's path, derived
  LabeledEdit* LabeledEdit5 = nullptr;  // "Datenzeile "Foto" :": a photo row's preview
  LabeledEdit* LabeledEdit3 = nullptr;  // "Zieldatei "Serie" :": the series table's path, derived
  LabeledEdit* LabeledEdit6 = nullptr;  // "Datenzeile "Serie" :": a series row's preview
  QFrame* Bevel1 = nullptr;             // divides the display fields from the options
  LabeledEdit* LabeledEdit1 = nullptr;  // "Start-Pfad :": the start folder
  RadioGroup* RadioGroup1 = nullptr;    // "Pfade in Zieldateien": the path form, item = TPathMode
  LabeledEdit* LabeledEdit4 = nullptr;  // "Spalten-Trennzeichen": the column separator
  QPushButton* Button3 = nullptr;       // "?": the help box
  QCheckBox* CheckBox3 = nullptr;       // "Feld f. Dateinamenerweiterung": the extension column
  QCheckBox* CheckBox1 = nullptr;       // "Feld f. Dateigröße erstellen": the size column
  QPushButton* Button1 = nullptr;       // "Start": runs the export
  QCheckBox* CheckBox2 = nullptr;       // "Felder f. Fotoabmessungen ...": width and height columns
  QPushButton* Button2 = nullptr;       // "Beenden": ends the program
  QCheckBox* CheckBox4 = nullptr;       // "Feld f. Erstellungsdatum erzeugen": the date column
  QCheckBox* CheckBox5 = nullptr;       // "Pfade in Anführungszeichen einschließen": quoted paths

  // Event handlers, wired in wireEvents().
  void FormShow();
  void LabeledEdit1Change();  // every option event
  void Button1Click();
  void Button2Click();
  void Button3Click();

  // Resets the caption to the title, normalises the start path and the
  // separator, and derives the target paths and both previews.
  void RefreshPreview();

  // What the controls hold now.
  TFormFields formFields() const;

  // The settings of a run, as the controls hold them now (the start path as
  // typed; Button1Click makes a relative one whole).
  TRunSettings runSettings() const;

  // True while "Start" runs an export.
  bool running() const { return running_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void createControls();
  void chainTabOrder();
  void wireEvents();

  ExportPlatform& platform_;
  TRegionalSettings regional_;  // read once, when the window is made
  bool running_ = false;
  bool placed_ = false;
};

}  // namespace orvelta
