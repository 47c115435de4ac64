#include "window/qt/Unit1.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QShowEvent>
#include <QStringList>
#include <stdexcept>
#include <vector>

#include "export/export_run.h"
#include "platform/paths.h"
#include "window/form_logic.h"
#include "window/qt/handler_boundary.h"
#include "window/qt/message_dialog.h"
#include "window/qt/run_input_block.h"
#include "window/qt/window_reporter.h"

namespace orvelta {
namespace {

const QString kTitle = QString::fromUtf8(kWindowTitle);

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

// 8 points, 13 pixels of text height at 96 dots per inch, narrow enough for
// the longest check box caption in its 345 pixels.
QFont windowFont() {
  QFont font;
  font.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  return font;
}

void makeDisplayField(LabeledEdit* field) {
  field->setReadOnly(true);
  QFont bold = field->font();
  bold.setBold(true);
  field->setFont(bold);
  field->label()->setFont(field->parentWidget()->font());
  QPalette colours = field->palette();
  colours.setColor(QPalette::Base, QColor(192, 220, 192));  // money green
  colours.setColor(QPalette::Text, QColor(255, 0, 0));
  field->setPalette(colours);
}

QCheckBox* makeCheckBox(const QString& caption, bool checked, QWidget* parent, QRect place) {
  auto* box = new QCheckBox(caption, parent);
  box->setChecked(checked);
  box->setGeometry(place);
  return box;
}

QPushButton* makeButton(const QString& caption, QWidget* parent, QRect place) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(place);
  // A focused button is pressed by Enter as well as by the space bar; the
  // window has no default button.
  button->setAutoDefault(true);
  return button;
}

// Writes a field only when its text differs: writing the current text again
// must raise no change event (the separator field's refresh relies on it)
// and must keep the caret and the selection.
void writeText(QLineEdit* field, const QString& text) {
  if (field->text() != text) field->setText(text);
}

}  // namespace

// One size and a close box only: the hints that reach the window manager
// leave minimise and maximise out. Some window managers add their own
// buttons whatever a window asks (openbox draws both; at a fixed size its
// maximise does nothing).
TForm1::TForm1(ExportPlatform& platform, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      platform_(platform),
      regional_(readRegionalSettings()) {
  setObjectName(QStringLiteral("Form1"));
  setFixedSize(689, 397);
  setFont(windowFont());
  setWindowIcon(QIcon(QStringLiteral(":/orvelta.png")));
  createControls();
  chainTabOrder();
  wireEvents();
  Button1->setFocus(Qt::OtherFocusReason);
}

void TForm1::createControls() {
  const TFormFields defaults = defaultFormFields(defaultStartPath());
  LabeledEdit2 = new LabeledEdit(QStringLiteral("Zieldatei \"Foto\" :"), this);
  LabeledEdit2->place(8, 24, 657, 21);
  makeDisplayField(LabeledEdit2);
  LabeledEdit5 = new LabeledEdit(QStringLiteral("Datenzeile \"Foto\" :"), this);
  LabeledEdit5->place(24, 64, 657, 21);
  makeDisplayField(LabeledEdit5);
  LabeledEdit3 = new LabeledEdit(QStringLiteral("Zieldatei \"Serie\" :"), this);
  LabeledEdit3->place(8, 104, 657, 21);
  makeDisplayField(LabeledEdit3);
  LabeledEdit6 = new LabeledEdit(QStringLiteral("Datenzeile \"Serie\" :"), this);
  LabeledEdit6->place(24, 144, 657, 21);
  makeDisplayField(LabeledEdit6);

  Bevel1 = new QFrame(this);
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Bevel1->setGeometry(8, 184, 673, 9);

  LabeledEdit1 = new LabeledEdit(QStringLiteral("Start-Pfad :"), this);
  LabeledEdit1->place(8, 216, 673, 21);
  LabeledEdit1->setText(fromUtf8(defaults.StartPath));

  QStringList pathForms;
  for (int item = pmAbsolute; item <= pmRelativeUpUp; ++item) pathForms.push_back(fromUtf8(pathFormCaption(item)));
  RadioGroup1 = new RadioGroup(QStringLiteral("Pfade in Zieldateien"), pathForms, defaults.PathForm, this);
  RadioGroup1->setGeometry(8, 248, 169, 113);

  LabeledEdit4 = new LabeledEdit(QStringLiteral("Spalten-Trennzeichen"), this);
  LabeledEdit4->place(248, 264, 25, 21);
  LabeledEdit4->setText(fromUtf8(defaults.Separator));

  Button3 = makeButton(QStringLiteral("?"), this, {584, 280, 99, 25});
  CheckBox3 = makeCheckBox(QStringLiteral("Feld f. Dateinamenerweiterung"), defaults.WithExtension, this,
                           {248, 296, 185, 17});
  CheckBox1 = makeCheckBox(QStringLiteral("Feld f. Dateigröße erstellen"), defaults.WithSize, this, {248, 320, 185, 17});
  Button1 = makeButton(QStringLiteral("Start"), this, {584, 320, 97, 25});
  CheckBox2 = makeCheckBox(QStringLiteral("Felder f. Fotoabmessungen (jpg,jpeg,bmp) erstellen (langsam !!)"),
                           defaults.WithDimensions, this, {248, 344, 345, 17});
  Button2 = makeButton(QStringLiteral("Beenden"), this, {584, 360, 99, 25});
  CheckBox4 = makeCheckBox(QStringLiteral("Feld f. Erstellungsdatum erzeugen"), defaults.WithDate, this,
                           {248, 368, 209, 17});
  CheckBox5 = makeCheckBox(QStringLiteral("Pfade in Anführungszeichen einschließen"), defaults.QuotePaths, this,
                           {8, 368, 233, 17});
}

void TForm1::chainTabOrder() {
  std::vector<QWidget*> order = {Button1, LabeledEdit1, LabeledEdit2, LabeledEdit3};
  // Tab stops at the selected item only; the arrow keys move between items.
  for (int index = 0; index < RadioGroup1->itemCount(); ++index) order.push_back(RadioGroup1->item(index));
  for (QWidget* next : {static_cast<QWidget*>(LabeledEdit4), static_cast<QWidget*>(CheckBox1),
                        static_cast<QWidget*>(CheckBox2), static_cast<QWidget*>(CheckBox4),
                        static_cast<QWidget*>(Button3), static_cast<QWidget*>(Button2),
                        static_cast<QWidget*>(CheckBox3), static_cast<QWidget*>(LabeledEdit5),
                        static_cast<QWidget*>(LabeledEdit6), static_cast<QWidget*>(CheckBox5)}) {
    order.push_back(next);
  }
  for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

void TForm1::wireEvents() {
  // The start path follows the user when the field is entered and left,
  // never while typing.
  connect(LabeledEdit1, &LabeledEdit::entered, this, guarded(this, &TForm1::LabeledEdit1Change));
  connect(LabeledEdit1, &LabeledEdit::exited, this, guarded(this, &TForm1::LabeledEdit1Change));
  // Every change, typed or written by the refresh itself.
  connect(LabeledEdit4, &QLineEdit::textChanged, this, guarded(this, &TForm1::LabeledEdit1Change));
  connect(RadioGroup1, &RadioGroup::selectionChanged, this, guarded(this, &TForm1::LabeledEdit1Change));
  // clicked comes for the user's toggles only, by mouse or space bar.
  connect(CheckBox1, &QCheckBox::clicked, this, guarded(this, &TForm1::LabeledEdit1Change));
  connect(CheckBox2, &QCheckBox::clicked, this, guarded(this, &TForm1::LabeledEdit1Change));
  connect(CheckBox3, &QCheckBox::clicked, this, guarded(this, &TForm1::LabeledEdit1Change));
  connect(CheckBox4, &QCheckBox::clicked, this, guarded(this, &TForm1::LabeledEdit1Change));
  connect(CheckBox5, &QCheckBox::clicked, this, guarded(this, &TForm1::LabeledEdit1Change));
  connect(Button1, &QPushButton::clicked, this, guarded(this, &TForm1::Button1Click));
  connect(Button3, &QPushButton::clicked, this, guarded(this, &TForm1::Button3Click));
  connect(Button2, &QPushButton::clicked, this, guarded(this, &TForm1::Button2Click));
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;  // the window system showing it again
  // Comes before the window is visible, so it appears complete.
  runGuarded(this, [this] { FormShow(); });
  if (!placed_) {
    placed_ = true;
    const QScreen* desktop = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (desktop != nullptr) move(desktop->availableGeometry().center() - rect().center());
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  // A run can't be broken off; closing waits until the user asks again.
  if (running_) {
    event->ignore();
    return;
  }
  event->accept();
}

void TForm1::FormShow() { RefreshPreview(); }

void TForm1::LabeledEdit1Change() { RefreshPreview(); }

void TForm1::Button1Click() {
  // A relative start path names the same folder as it does for the console
  // exporter started here, and the rows don't depend on where the window
  // was started. No run without it: the error box shows why.
  TRunSettings settings = runSettings();
  std::string error;
  if (!prepareStartPath(settings, error)) {
    throw std::runtime_error("Der aktuelle Ordner ist nicht bestimmbar: " + error);
  }
  running_ = true;
  struct RunningFlag {
    bool& flag;
    ~RunningFlag() { flag = false; }
  } runningFlag{running_};
  RunInputBlock inputBlock(*this);
  WindowReporter reporter(*this);
  runExport(settings, platform_, regional_, reporter);
  reporter.finish();
}

void TForm1::Button2Click() { close(); }

void TForm1::Button3Click() { showMessageBox(this, fromUtf8(helpText())); }

TFormFields TForm1::formFields() const {
  TFormFields fields;
  fields.StartPath = LabeledEdit1->text().toStdString();
  fields.PhotoTablePath = LabeledEdit2->text().toStdString();
  fields.SeriesTablePath = LabeledEdit3->text().toStdString();
  fields.Separator = LabeledEdit4->text().toStdString();
  fields.PhotoPreview = LabeledEdit5->text().toStdString();
  fields.SeriesPreview = LabeledEdit6->text().toStdString();
  fields.PathForm = RadioGroup1->itemIndex();
  fields.QuotePaths = CheckBox5->isChecked();
  fields.WithExtension = CheckBox3->isChecked();
  fields.WithSize = CheckBox1->isChecked();
  fields.WithDimensions = CheckBox2->isChecked();
  fields.WithDate = CheckBox4->isChecked();
  return fields;
}

void TForm1::RefreshPreview() {
  setWindowTitle(kTitle);
  const TFormFields fields = refreshedFields(formFields(), defaultStartPath());
  writeText(LabeledEdit1, fromUtf8(fields.StartPath));
  writeText(LabeledEdit2, fromUtf8(fields.PhotoTablePath));
  writeText(LabeledEdit3, fromUtf8(fields.SeriesTablePath));
  // A new separator raises the field's change event, which runs this
  // refresh again, nested; that run finds one character and writes nothing.
  writeText(LabeledEdit4, fromUtf8(fields.Separator));
  LabeledEdit4->setCursorPosition(
      static_cast<int>(fromUtf8(fields.Separator.substr(0, separatorCaret(fields))).size()));
  writeText(LabeledEdit5, fromUtf8(fields.PhotoPreview));
  writeText(LabeledEdit6, fromUtf8(fields.SeriesPreview));
}

TRunSettings TForm1::runSettings() const { return formRunSettings(formFields()); }

}  // namespace orvelta
