// The main window after start-up: its controls, the refresh of the previews
// and the message boxes, driven through simulated input.

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

#include "window/qt/Unit1.h"
#include "window/qt/message_dialog.h"
#include "window_test_support.h"

using namespace orvelta;
using namespace orvelta::testing;

namespace {

// The tests run with HOME=/home/anna.
const QString kStart = QStringLiteral("/home/anna/fotos/");
// The photo line for the settings at start: relative paths, ";" between columns, no quotes. Other
// tests cut columns out of this text, so it has to match the form exactly.
const QString kDefaultPhotoPreview =
    QStringLiteral("[Pfad]DATEINAME;[Pfad];ERWEITERUNG;BYTES;BREITE;HÖHE;DATEIDATUM");

QPoint centreOf(const QWidget* widget) { return widget->rect().center(); }

void clickInto(QLineEdit* field) { QTest::mouseClick(field, Qt::LeftButton, {}, centreOf(field)); }

// Ctrl+A selects the old text and the first key typed replaces it. Each character arrives as a
// keystroke of its own, as from a user.
void replaceText(QLineEdit* field, const QString& text) {
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, text);
}

}  // namespace

// Qt Test runs init before and cleanup after each test function and each of its data rows, so
// every case starts with a new window at its defaults. A slot ending in _data only fills the rows
// for the slot it is named after. The clipboard belongs to the application and outlives the
// window, so a test sets it right before pasting.
class FormTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    form_ = std::make_unique<TForm1>();
    // Keys and focus need an active window. When this check fails, Qt Test does not run the test
    // function.
    QVERIFY(showAndActivate(*form_));
  }
  void cleanup() { form_.reset(); }

  void startsWithDefaultsPreviewsAndStartFocused() {
    TForm1& f = *form_;
    QCOMPARE(f.windowTitle(), QStringLiteral("Orvelta"));
    QCOMPARE(f.LabeledEdit1->text(), kStart);
    QCOMPARE(f.LabeledEdit2->text(), kStart + "Fotos_Vemlo.txt");
    QCOMPARE(f.LabeledEdit3->text(), kStart + "Serien_Vemlo.txt");
    QCOMPARE(f.LabeledEdit5->text(), kDefaultPhotoPreview);
    QCOMPARE(f.LabeledEdit6->text(), QStringLiteral("[Pfad]"));
    QCOMPARE(f.LabeledEdit4->text(), QStringLiteral(";"));
    // Items count from 0: 1 is "Relative Pfade", which is why the previews show [Pfad] with
    // nothing before it.
    QCOMPARE(f.RadioGroup1->itemIndex(), 1);
    QVERIFY(f.CheckBox1->isChecked() && f.CheckBox2->isChecked() && f.CheckBox3->isChecked() &&
            f.CheckBox4->isChecked());
    QVERIFY(!f.CheckBox5->isChecked());
    QCOMPARE(QApplication::focusWidget(), f.Button1);
  }

  void controlsStandAsDesignedInTheirTabOrder() {
    TForm1& f = *form_;
    QCOMPARE(f.size(), QSize(689, 397));
    // Equal limits mean the window can't be resized, so the fixed positions below hold.
    QCOMPARE(f.minimumSize(), f.maximumSize());
    const Qt::WindowFlags flags = f.windowFlags();
    // The window type is a value within the flags, not a single bit, so it is masked out and
    // compared as a whole.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
    QVERIFY(flags.testFlag(Qt::WindowTitleHint) && flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint) && !flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(f.windowIcon().availableSizes().contains(QSize(16, 16)));

    struct Control {
      QWidget* widget;
      QRect place;
      QString caption;  // the label of an edit field, the text of anything else
    };
    const Control controls[] = {
        {f.LabeledEdit2, {8, 24, 657, 21}, "Zieldatei \"Foto\" :"},
        {f.LabeledEdit5, {24, 64, 657, 21}, "Datenzeile \"Foto\" :"},
        {f.LabeledEdit3, {8, 104, 657, 21}, "Zieldatei \"Serie\" :"},
        {f.LabeledEdit6, {24, 144, 657, 21}, "Datenzeile \"Serie\" :"},
        {f.Bevel1, {8, 184, 673, 9}, ""},
        {f.LabeledEdit1, {8, 216, 673, 21}, "Start-Pfad :"},
        {f.RadioGroup1, {8, 248, 169, 113}, "Pfade in Zieldateien"},
        {f.LabeledEdit4, {248, 264, 25, 21}, "Spalten-Trennzeichen"},
        {f.Button3, {584, 280, 99, 25}, "?"},
        {f.CheckBox3, {248, 296, 185, 17}, "Feld f. Dateinamenerweiterung"},
        {f.CheckBox1, {248, 320, 185, 17}, "Feld f. Dateigröße erstellen"},
        {f.Button1, {584, 320, 97, 25}, "Start"},
        {f.CheckBox2, {248, 344, 345, 17}, "Felder f. Fotoabmessungen (jpg,jpeg,bmp) erstellen (langsam !!)"},
        {f.Button2, {584, 360, 99, 25}, "Beenden"},
        {f.CheckBox4, {248, 368, 209, 17}, "Feld f. Erstellungsdatum erzeugen"},
        {f.CheckBox5, {8, 368, 233, 17}, "Pfade in Anführungszeichen einschließen"},
    };
    for (const Control& c : controls) {
      QCOMPARE(c.widget->geometry(), c.place);
      // Each kind of control keeps its caption elsewhere: an edit field in its own label, a button
      // in its text, a group in its title. For a widget of another kind only the place is checked.
      if (auto* edit = qobject_cast<LabeledEdit*>(c.widget)) {
        QCOMPARE(edit->label()->text(), c.caption);
        QCOMPARE(edit->label()->x(), c.place.left());
        // QRect::bottom() is the last row inside the rectangle. For a field at 24 the label ends
        // in row 20, which leaves rows 21 to 23 free.
        QCOMPARE(edit->label()->geometry().bottom(), c.place.top() - 4);  // 3 pixels free above the field
      } else if (auto* button = qobject_cast<QAbstractButton*>(c.widget)) {
        QCOMPARE(button->text(), c.caption);
      } else if (auto* group = qobject_cast<QGroupBox*>(c.widget)) {
        QCOMPARE(group->title(), c.caption);
      }
    }
    const QStringList items = {"Absolute Pfade", "Relative Pfade", "Relative Pfade (../?)",
                               "Relative Pfade (../../?)"};
    for (int i = 0; i < items.size(); ++i) QCOMPARE(f.RadioGroup1->item(i)->text(), items[i]);

    // These four only display results: they are read-only, bold and red on pale green, while their
    // labels stay in normal weight.
    for (LabeledEdit* display : {f.LabeledEdit2, f.LabeledEdit3, f.LabeledEdit5, f.LabeledEdit6}) {
      QVERIFY(display->isReadOnly());
      QVERIFY(display->font().bold());
      QVERIFY(!display->label()->font().bold());
      QCOMPARE(display->palette().color(QPalette::Base), QColor(192, 220, 192));
      QCOMPARE(display->palette().color(QPalette::Text), QColor(255, 0, 0));
    }
    QVERIFY(!f.LabeledEdit1->font().bold());
    QCOMPARE(f.LabeledEdit1->font().pointSize(), 8);

    // Tab from "Start" through every stop and back; the radio group stops
    // at its selected item only.
    QWidget* const order[] = {f.LabeledEdit1, f.LabeledEdit2, f.LabeledEdit3, f.RadioGroup1->item(1),
                              f.LabeledEdit4, f.CheckBox1,    f.CheckBox2,    f.CheckBox4,
                              f.Button3,      f.Button2,      f.CheckBox3,    f.LabeledEdit5,
                              f.LabeledEdit6, f.CheckBox5,    f.Button1};
    // Each Tab goes to the widget that got the focus from the one before, so the order of the list
    // matters. It ends at Button1, where the focus was at start: fifteen presses make the full
    // round.
    for (QWidget* expected : order) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), expected);
      // A field reached by Tab has its whole text selected, so typing replaces it.
      if (auto* edit = qobject_cast<QLineEdit*>(expected)) QCOMPARE(edit->selectedText(), edit->text());
    }
  }

  void captionsFitTheirControls() {
    TForm1& f = *form_;
    // QFontInfo tells the font really in use, not the one asked for. With a substitute the widths
    // below would say nothing about the design.
    const QString family = QFontInfo(f.font()).family();
    if (family != QStringLiteral("DejaVu Sans Condensed")) {
      QSKIP(qPrintable("the window font DejaVu Sans Condensed (fonts-dejavu-extra) is missing; got " + family));
    }
    QVERIFY(QFontMetrics(f.font()).height() <= 13);  // the labels' height
    QList<QWidget*> captioned;
    for (QLabel* label : f.findChildren<QLabel*>()) captioned.append(label);
    for (QAbstractButton* button : f.findChildren<QAbstractButton*>()) captioned.append(button);
    for (QWidget* widget : captioned) {
      // The size hint is the room the caption needs. Labels and buttons both have a "text"
      // property, which names the caption that does not fit.
      QVERIFY2(widget->sizeHint().width() <= widget->width(), qPrintable(widget->property("text").toString()));
      // The height may fall short by up to 2 pixels.
      QVERIFY2(widget->sizeHint().height() <= widget->height() + 2, qPrintable(widget->property("text").toString()));
    }
    for (LabeledEdit* display : {f.LabeledEdit2, f.LabeledEdit3, f.LabeledEdit5, f.LabeledEdit6}) {
      // The whole default preview has to be visible without scrolling: in a field 657 wide the
      // text may take at most 648 pixels.
      QVERIFY(display->fontMetrics().horizontalAdvance(display->text()) < display->width() - 8);
    }
  }

  void startPathIsNormalisedWhenLeftNotWhileTyping() {
    TForm1& f = *form_;
    clickInto(f.LabeledEdit1);
    replaceText(f.LabeledEdit1, "/tmp/bilder");
    // Only the part before the line break is pasted, so the field continues as /tmp/bilder/urlaub.
    QApplication::clipboard()->setText(QStringLiteral("/urlaub\n2005"));
    QTest::keyClick(f.LabeledEdit1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.LabeledEdit1->text(), QStringLiteral("/tmp/bilder/urlaub"));
    QTest::keyClick(f.LabeledEdit1, Qt::Key_Backspace);
    // Still the old folder after typing, pasting and deleting: the previews do not follow each
    // keystroke.
    QCOMPARE(f.LabeledEdit2->text(), kStart + "Fotos_Vemlo.txt");
    f.setWindowTitle("1 Dateien belegen 1 Byte");  // as a run leaves it
    // Leaving the field does three things at once: it adds the missing slash, rebuilds both target
    // paths and puts the plain window title back.
    QTest::keyClick(f.LabeledEdit1, Qt::Key_Tab);
    QCOMPARE(f.LabeledEdit1->text(), QStringLiteral("/tmp/bilder/urlau/"));
    QCOMPARE(f.LabeledEdit2->text(), QStringLiteral("/tmp/bilder/urlau/Fotos_Vemlo.txt"));
    QCOMPARE(f.LabeledEdit3->text(), QStringLiteral("/tmp/bilder/urlau/Serien_Vemlo.txt"));
    QCOMPARE(f.windowTitle(), QStringLiteral("Orvelta"));

    // No default button: Enter in a field presses nothing. (A focused button
    // takes Enter and shows as the default while it has the focus.)
    clickInto(f.LabeledEdit1);
    for (QPushButton* button : {f.Button1, f.Button2, f.Button3}) QVERIFY(!button->isDefault());
    {
      BoxAnswer unexpected;
      QTest::keyClick(f.LabeledEdit1, Qt::Key_Return);
      // Gives the event loop time to open a box, so that one appearing late would be noticed as
      // well.
      QTest::qWait(20);
      QVERIFY(!unexpected.seen().shown);
    }

    // A cleared field gets the default start folder back, never the root
    // folder: "Start" would walk the whole file system and write into it.
    clickInto(f.LabeledEdit1);
    QTest::keyClick(f.LabeledEdit1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f.LabeledEdit1, Qt::Key_Delete);
    QTest::keyClick(f.LabeledEdit1, Qt::Key_Tab);
    QCOMPARE(f.LabeledEdit1->text(), kStart);
    QCOMPARE(f.LabeledEdit2->text(), kStart + "Fotos_Vemlo.txt");
    QCOMPARE(f.LabeledEdit3->text(), kStart + "Serien_Vemlo.txt");
  }

  void separatorFieldAlwaysHoldsOneCharacter() {
    TForm1& f = *form_;
    QSignalSpy changes(f.LabeledEdit4, &QLineEdit::textChanged);

    clickInto(f.LabeledEdit4);
    // Puts the cursor behind the ";" so that the comma is added after it.
    QTest::keyClick(f.LabeledEdit4, Qt::Key_End);
    QTest::keyClick(f.LabeledEdit4, Qt::Key_Comma);
    QCOMPARE(f.LabeledEdit4->text(), QStringLiteral(","));
    QCOMPARE(f.LabeledEdit4->cursorPosition(), 1);
    // The key makes the text ";," and the refresh cuts it to ",". A third change would mean that
    // the refresh's own write had set off another refresh.
    QCOMPARE(changes.count(), 2);  // the keystroke and the refresh's write, nothing more
    QVERIFY(f.LabeledEdit5->text().startsWith("[Pfad]DATEINAME,[Pfad],ERWEITERUNG"));

    QApplication::clipboard()->setText(QStringLiteral("abc"));
    QTest::keyClick(f.LabeledEdit4, Qt::Key_V, Qt::ControlModifier);
    // The last character wins: pasting "abc" behind the comma leaves "c".
    QCOMPARE(f.LabeledEdit4->text(), QStringLiteral("c"));
    // A letter serves as separator like any other character: it stands where the ";" stood,
    // between BREITE, HÖHE and DATEIDATUM.
    QVERIFY(f.LabeledEdit5->text().endsWith("cHÖHEcDATEIDATUM"));

    // A pasted line break never becomes the separator: the paste ends before it.
    QApplication::clipboard()->setText(QStringLiteral("x\ny\n"));
    QTest::keyClick(f.LabeledEdit4, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.LabeledEdit4->text(), QStringLiteral("x"));
    QApplication::clipboard()->setText(QStringLiteral("\r\n"));
    QTest::keyClick(f.LabeledEdit4, Qt::Key_V, Qt::ControlModifier);
    // Nothing comes before this line break, so nothing is pasted and the old separator stays.
    QCOMPARE(f.LabeledEdit4->text(), QStringLiteral("x"));

    QTest::keyClick(f.LabeledEdit4, Qt::Key_Backspace);
    // Deleting the only character brings the default separator back, in the field and in the
    // preview.
    QCOMPARE(f.LabeledEdit4->text(), QStringLiteral(";"));
    QCOMPARE(f.LabeledEdit5->text(), kDefaultPhotoPreview);

    // A character beyond the Basic Multilingual Plane is one character.
    QTest::sendKeyEvent(QTest::Click, f.LabeledEdit4, Qt::Key_unknown, QString::fromUtf8("\xF0\x9F\x93\xB7"),
                        Qt::NoModifier);
    // QString stores this character as two units. Cutting the text to its last unit would leave
    // half a character.
    QCOMPARE(f.LabeledEdit4->text(), QString::fromUtf8("\xF0\x9F\x93\xB7"));
  }

  void eachColumnBoxRemovesExactlyItsPlaceholders_data() {
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("removed");
    QTest::newRow("extension") << 3 << ";ERWEITERUNG";
    QTest::newRow("size") << 1 << ";BYTES";
    QTest::newRow("dimensions") << 2 << ";BREITE;HÖHE";
    QTest::newRow("date") << 4 << ";DATEIDATUM";
  }
  void eachColumnBoxRemovesExactlyItsPlaceholders() {
    QFETCH(int, box);
    QFETCH(QString, removed);
    TForm1& f = *form_;
    // The empty first place makes the row's number match the number in the check box's name.
    QCheckBox* const boxes[] = {nullptr, f.CheckBox1, f.CheckBox2, f.CheckBox3, f.CheckBox4};
    QCheckBox* check = boxes[box];
    QString expected = kDefaultPhotoPreview;
    // The text removed includes the separator before the column, so no double ";" is left: without
    // the size, BREITE follows ERWEITERUNG directly. The dimensions are one box but two columns,
    // removed in one piece.
    expected.remove(expected.indexOf(removed), removed.size());

    f.setWindowTitle("after a run");
    // Clicks near the left edge, where the box is drawn. The middle of a wide check box may lie
    // beyond its caption, where a click does nothing.
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
    QVERIFY(!check->isChecked());
    QCOMPARE(f.LabeledEdit5->text(), expected);
    QCOMPARE(f.windowTitle(), QStringLiteral("Orvelta"));
    // The second toggle, by keyboard this time, has to bring the column back to its old place.
    QTest::keyClick(check, Qt::Key_Space);
    QCOMPARE(f.LabeledEdit5->text(), kDefaultPhotoPreview);
  }

  void pathFormsAndQuotesShapeThePreviews_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<bool>("quoted");
    QTest::addColumn<QString>("photoStart");
    QTest::addColumn<QString>("series");
    // Item 1 has no row, being the state at start that the default preview already covers.
    QTest::newRow("absolute, quoted") << 0 << true
                                      << "\"/home/anna/fotos/[Pfad]DATEINAME\";\"/home/anna/fotos/[Pfad]\";"
                                      << "\"/home/anna/fotos/[Pfad]\"";
    QTest::newRow("one up") << 2 << false << "../[Pfad]DATEINAME;../[Pfad];" << "../[Pfad]";
    QTest::newRow("two up, quoted") << 3 << true << "\"../../[Pfad]DATEINAME\";\"../../[Pfad]\";"
                                    << "\"../../[Pfad]\"";
  }
  void pathFormsAndQuotesShapeThePreviews() {
    QFETCH(int, item);
    QFETCH(bool, quoted);
    QFETCH(QString, photoStart);
    QFETCH(QString, series);
    TForm1& f = *form_;
    QTest::mouseClick(f.RadioGroup1->item(item), Qt::LeftButton, {}, QPoint(6, f.RadioGroup1->item(item)->height() / 2));
    QCOMPARE(f.RadioGroup1->itemIndex(), item);
    // CheckBox5 is off in a new window, so one click turns it on.
    if (quoted) QTest::mouseClick(f.CheckBox5, Qt::LeftButton, {}, QPoint(6, 8));
    // Only the beginning is compared: the path form and the quotes shape the first two columns,
    // not the ones after them.
    QVERIFY2(f.LabeledEdit5->text().startsWith(photoStart), qPrintable(f.LabeledEdit5->text()));
    QCOMPARE(f.LabeledEdit6->text(), series);

    // The arrow keys move the selection and refresh as well.
    QRadioButton* selected = f.RadioGroup1->item(item);
    // The quoted rows have clicked CheckBox5 in between, so the item is clicked again before the
    // arrow key; a selected radio button stays selected.
    QTest::mouseClick(selected, Qt::LeftButton, {}, QPoint(6, selected->height() / 2));
    // The first item has none above it, so it moves down to 1; the others move up, 2 to 1 and 3 to
    // 2.
    const int next = item == 0 ? 1 : item - 1;
    QTest::keyClick(selected, item == 0 ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(f.RadioGroup1->itemIndex(), next);
    // Only items 2 and 3 put "../" before the path, so of the three rows only the one that goes
    // from 3 to 2 still shows it.
    QCOMPARE(f.LabeledEdit6->text().contains("../"), next >= 2);
  }

  void helpBoxShowsItsTextWithTheApplicationTitle() {
    const QString expected = QStringLiteral(
        "Erzeuge aus Verzeichnisstruktur mit Bilddateien zwei Tabellen (TXT-Dateien)\r\n"
        "für den Import in eine Datenbank, Tabellenkalkulation o.ä.\r\n"
        "1x Seriendatei (jede Zeile entspricht einem Verzeichnis)\r\n"
        "1x Fotodatei (jede Zeile entspricht einer Bilddatei)\r\n"
        "\r\n"
        "Reihenfolge d. Spalten in Fotodatei (wenn alle Häkchen gesetzt):\r\n"
        " 1. URL Foto\r\n"
        " 2. Serienname (sollte in DB mit Seriendatei verknüpft werden)\r\n"
        " 3. Dateinamenerweiterung\r\n"
        " 4. Foto-Größe in Byte\r\n"
        " 5. Foto-Breite (bmp,jpg,jpeg) oder 0\r\n"
        " 6. Foto-Höhe (bmp,jpg,jpeg) oder 0\r\n"
        " 7. Foto-Datei-Erstellungsdatum\r\n"
        "\r\n\r\n\r\n"
        "Orvelta\r\n"
        "Version " ORVELTA_VERSION "\r\n"
        "Listet Ordnerbäume mit Bildern als Text-Tabellen auf.\r\n");
    int labelWidth = 0;
    int okButtons = 0;
    Qt::WindowFlags flags;
    bool fixedSize = false;
    // Has to exist before the click: the click returns only once the box is closed. The callback
    // copies what is checked later, while the box is still there.
    BoxAnswer answer(Qt::Key_Escape, [&](MessageDialog& box) {
      labelWidth = box.textLabel()->width();
      okButtons = static_cast<int>(box.findChildren<QPushButton*>().size());
      QCOMPARE(box.okButton()->text(), QStringLiteral("OK"));
      flags = box.windowFlags();
      fixedSize = box.minimumSize() == box.maximumSize();
    });
    QTest::mouseClick(form_->Button3, Qt::LeftButton);
    QVERIFY(answer.seen().shown);
    QCOMPARE(answer.seen().text.toUtf8(), expected.toUtf8());
    QCOMPARE(answer.seen().title, QStringLiteral("window_form_test"));  // this executable's name
    QCOMPARE(answer.seen().icon, BoxIcon::none);
    QCOMPARE(okButtons, 1);
    // A close box only, as on the main window, and a fixed size.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags.testFlag(Qt::WindowTitleHint) && flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint) && !flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(fixedSize);
    // The same limit of half the screen that the wrapping test checks with a long text.
    QVERIFY(labelWidth <= QGuiApplication::primaryScreen()->geometry().width() / 2);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);  // Escape closed it
  }

  void messageBoxWrapsAtHalfTheScreenAndClosesOnEnter() {
    // 41 characters repeated 40 times, 1640 in all: far more than one line in half a screen can
    // hold.
    const QString longText = QStringLiteral("Ein sehr langer Satz ohne Zeilenumbruch. ").repeated(40);
    QRect label;
    BoxAnswer answer(Qt::Key_Return, [&](MessageDialog& box) { label = box.textLabel()->geometry(); });
    showMessageBox(form_.get(), longText);  // returns once Enter closed it
    QVERIFY(answer.seen().shown);
    const int halfScreen = QGuiApplication::primaryScreen()->geometry().width() / 2;
    QVERIFY(label.width() <= halfScreen);
    // A lower limit as well: the text has to make use of the width allowed, not be squeezed into a
    // narrow column.
    QVERIFY(label.width() > halfScreen / 2);
    // Taller than three lines, so the text really was wrapped and not cut off.
    QVERIFY(label.height() > 3 * form_->fontMetrics().height());
  }

  void beendenAndTheCloseBoxEndTheProgramWithExitCodeZero_data() {
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Beenden") << false;
    QTest::newRow("close box") << true;
  }
  void beendenAndTheCloseBoxEndTheProgramWithExitCodeZero() {
    QFETCH(bool, closeBox);
    TForm1& f = *form_;
    // The timer fires only once exec() runs the event loop. Closing the window before that would
    // be lost, as a request to quit has no effect without a running loop.
    QTimer::singleShot(0, &f, [&f, closeBox] {
      if (closeBox) {
        f.windowHandle()->close();  // what the window manager does for the close box and Alt+F4
      } else {
        QTest::mouseClick(f.Button2, Qt::LeftButton);
      }
    });
    QTimer guard;  // no question may hold the program open
    guard.setSingleShot(true);
    // After five seconds the program is ended with 99, so a hang shows as a wrong exit code. The
    // timer is local and can't fire into a later test.
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!f.isVisible());
  }

 private:
  // Made by init and destroyed by cleanup; the slots borrow it through a reference.
  std::unique_ptr<TForm1> form_;
};

// Supplies main() with the QApplication the widgets need. The moc output is included after it
// because a Q_OBJECT class declared in a .cpp file needs its generated code in the same file.
QTEST_MAIN(FormTest)
#include "form_test.moc"
