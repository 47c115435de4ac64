// Export runs started from the main window: the settings it hands the run,
// the status caption, the message boxes and the window during a run.

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <string>
#include <vector>

#include "export/pictures/picture_probe.h"
#include "window/qt/Unit1.h"
#include "window/qt/run_input_block.h"
#include "window/qt/window_reporter.h"
#include "window_test_support.h"

using namespace orvelta;
using namespace orvelta::testing;

namespace {

void clickCentre(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

// Aims at the indicator near the left edge. A check box stretched wider than its label may not
// react to a click at its centre, which is why `clickCentre` is not used for it.
void clickCheckBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

// Types `path` into the start path field and leaves it for "Start" by Shift+Tab.
void typeStartPath(TForm1& form, const QString& path) {
  clickCentre(form.LabeledEdit1);
  // Selects the old text so that the typed path replaces it instead of being mixed into it.
  QTest::keyClick(form.LabeledEdit1, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(form.LabeledEdit1, path);
  // Leaving the field by key lets its refresh run without a click on any other control. Callers
  // that send a key to Button1 next count on the focus landing there.
  QTest::keyClick(form.LabeledEdit1, Qt::Key_Backtab, Qt::ShiftModifier);
}

// A failed open marks the test as failed but returns only from this helper, so the caller carries
// on. The bytes are on disk once it returns, because QFile closes the file on destruction.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Matches the middle of the caption, so neither the number of files nor their size matters.
bool isSummary(const QString& title) { return title.contains(QStringLiteral(" Dateien belegen ")); }

// A click on the quote box as the window system hands it over, stamped
// `time` by the window system's clock; `spot` moves it along the box so
// that no two clicks make a double click.
void clickQuoteBoxAt(TForm1& form, std::uint32_t time, int spot) {
  // Window coordinates: the box's position is taken as relative to the form. Spots 0, 1 and 4 land
  // 6, 26 and 86 pixels from the box's left edge, so the box has to be wide enough for the highest
  // spot a test uses.
  const QPointF local(form.CheckBox5->x() + 6 + 20 * spot, form.CheckBox5->y() + form.CheckBox5->height() / 2);
  const QPointF global = form.mapToGlobal(local);
  // The window system's times are 32-bit, handed over as they are.
  const int stamp = static_cast<int>(time);
  // The fourth argument is the set of buttons held after the event, the fifth the button that
  // changed. That is why the press names the left button twice and the release pairs it with no
  // button held.
  qt_handleMouseEvent(form.windowHandle(), local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                      {}, stamp);
  qt_handleMouseEvent(form.windowHandle(), local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
                      {}, stamp);
}

}  // namespace

// Most tests here build a temporary folder and a form, type the folder as start path, start the
// run through Button1 and then read the caption, the written tables or the message box. A run is
// over when the click or key call returns, so the checks follow without waiting. For the same
// reason a `BoxAnswer` has to exist before the key that starts the run: the box comes and goes
// inside that call.
class RunTest : public QObject {
  Q_OBJECT

 private slots:
  void typedStartPathAndAClickOnStartWriteIntoTheNewFolder() {
    QTemporaryDir folder;
    writeFile(folder.filePath("urlaub.txt"), "12345");
    TForm1 form;
    QVERIFY(showAndActivate(form));
    clickCentre(form.LabeledEdit1);
    QTest::keyClick(form.LabeledEdit1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form.LabeledEdit1, folder.path());  // no "/" at the end
    clickCentre(form.Button1);                          // leaving the field refreshes first

    QCOMPARE(form.LabeledEdit2->text(), folder.filePath("Fotos_Vemlo.txt"));
    const QString photos = readAll(folder.filePath("Fotos_Vemlo.txt"));
    QVERIFY2(photos.contains(QStringLiteral("urlaub.txt")), qPrintable(photos));
    QVERIFY(QFile::exists(folder.filePath("Serien_Vemlo.txt")));
    // Only one file was written above; the count of three matches it plus the two tables that the
    // run puts into the same folder.
    QVERIFY2(form.windowTitle().startsWith(QStringLiteral("3 Dateien belegen ")), qPrintable(form.windowTitle()));
    QVERIFY(!form.running());
  }

  void aSeparatorBeyondAsciiIsWrittenAsTyped() {
    QTemporaryDir folder;
    writeFile(folder.filePath("a.txt"), "1");
    TForm1 form;
    QVERIFY(showAndActivate(form));
    typeStartPath(form, folder.path());
    clickCentre(form.LabeledEdit4);
    QTest::keyClicks(form.LabeledEdit4, QStringLiteral("§"));
    clickCentre(form.Button1);
    const QString photos = readAll(folder.filePath("Fotos_Vemlo.txt"));
    // Two signs in a row enclose an empty column. No trace of the former separator may remain,
    // although the test did not select it before typing.
    QVERIFY2(photos.startsWith(QStringLiteral("a.txt§§txt§1§0§0§")), qPrintable(photos));
  }

  // Return and the keypad's Enter are different key codes and press a push button only if it is an
  // auto-default or default one; Space presses any focused button. Each therefore gets its own
  // row.
  void enterAndSpaceOnTheFocusedStartRunTheExport_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
  }
  void enterAndSpaceOnTheFocusedStartRunTheExport() {
    QFETCH(int, key);
    QTemporaryDir folder;
    TForm1 form;
    QVERIFY(showAndActivate(form));
    typeStartPath(form, folder.path());
    // `keyClick` delivers to the widget it is given, focused or not, so the focus needs a check of
    // its own.
    QCOMPARE(QApplication::focusWidget(), form.Button1);
    QTest::keyClick(form.Button1, static_cast<Qt::Key>(key));
    QVERIFY(QFile::exists(folder.filePath("Fotos_Vemlo.txt")));
    QVERIFY2(isSummary(form.windowTitle()), qPrintable(form.windowTitle()));
  }

  void anOptionChangeResetsTheCaptionButNotTheSelectedPathForm_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("resets");
    QTest::newRow("selected path form clicked again") << "same path form" << false;
    QTest::newRow("other path form") << "other path form" << true;
    QTest::newRow("check box") << "check box" << true;
    QTest::newRow("separator") << "separator" << true;
  }
  void anOptionChangeResetsTheCaptionButNotTheSelectedPathForm() {
    QFETCH(QString, change);
    QFETCH(bool, resets);
    QTemporaryDir folder;
    TForm1 form;
    QVERIFY(showAndActivate(form));
    typeStartPath(form, folder.path());
    clickCentre(form.Button1);
    const QString summary = form.windowTitle();
    QVERIFY2(isSummary(summary), qPrintable(summary));

    // Item 1 is the form selected from the start, so this click moves no selection; item 0 below
    // does.
    if (change == "same path form") clickCentre(form.RadioGroup1->item(1));
    if (change == "other path form") clickCentre(form.RadioGroup1->item(0));
    if (change == "check box") clickCheckBox(form.CheckBox4);
    if (change == "separator") {
      clickCentre(form.LabeledEdit4);
      // Puts the cursor behind the existing separator, so the comma is added after it and the text
      // really changes.
      QTest::keyClick(form.LabeledEdit4, Qt::Key_End);
      QTest::keyClick(form.LabeledEdit4, Qt::Key_Comma);
    }
    QCOMPARE(form.windowTitle(), resets ? QStringLiteral("Orvelta") : summary);
  }

  void aRunIntoAMissingFolderEndsWithTheNumberedBox() {
    QTemporaryDir parent;
    const QString missing = parent.filePath("fehlt");
    TForm1 form;
    QVERIFY(showAndActivate(form));
    typeStartPath(form, missing);
    BoxAnswer answer;
    QTest::keyClick(form.Button1, Qt::Key_Space);
    QVERIFY(answer.seen().shown);
    QCOMPARE(answer.seen().text, QStringLiteral("Ein Fehler (1) ist aufgetreten !\r\nFehler beim Anlegen der Fotodatei !"));
    QCOMPARE(answer.seen().title, QStringLiteral("window_run_test"));
    QCOMPARE(answer.seen().icon, BoxIcon::none);
    // The run must report the missing folder, not create it.
    QVERIFY(!QFile::exists(missing));
    QVERIFY(!form.running());
  }

  // The rows fix the rule for the closing dot: it is added after a letter or digit, so "Fehler 42"
  // becomes "Fehler 42.", and left out where the message already ends in "!" or ".".
  void aPictureErrorShowsTheDefaultErrorBoxAndTheWindowGoesOn_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ends in a letter") << "Bild nicht lesbar" << "Bild nicht lesbar.";
    QTest::newRow("ends in a digit") << "Fehler 42" << "Fehler 42.";
    QTest::newRow("ends in !") << "Bild kaputt !" << "Bild kaputt !";
    QTest::newRow("ends in .") << "Bild kaputt." << "Bild kaputt.";
  }
  void aPictureErrorShowsTheDefaultErrorBoxAndTheWindowGoesOn() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QTemporaryDir folder;
    writeFile(folder.filePath("a.txt"), "x");
    QDir(folder.path()).mkdir("serie");
    HookedPlatform platform;
    // Counts across both runs of this test. Only the very first listing throws, so the second run
    // on the same form can get through.
    int listings = 0;
    platform.onOpenListing = [&](const std::string&) {
      if (++listings == 1) throw PictureError(message.toStdString());
    };
    TForm1 form(platform);
    QVERIFY(showAndActivate(form));
    typeStartPath(form, folder.path());
    BoxAnswer answer;
    QTest::keyClick(form.Button1, Qt::Key_Return);
    QVERIFY(answer.seen().shown);
    QCOMPARE(answer.seen().text, shown);
    QCOMPARE(answer.seen().icon, BoxIcon::error);
    QCOMPARE(answer.seen().title, QStringLiteral("window_run_test"));

    // The window is usable and the tables were released: the next run works.
    QVERIFY(!form.running());
    QTest::keyClick(form.Button1, Qt::Key_Return);
    QVERIFY2(isSummary(form.windowTitle()), qPrintable(form.windowTitle()));
    // Resetting the caption shows that the option's event wiring still works after the error.
    clickCheckBox(form.CheckBox5);
    QCOMPARE(form.windowTitle(), QStringLiteral("Orvelta"));
  }

  void aBrokenPictureEndsTheRunAndKeepsTheRowsWrittenBeforeIt() {
    QTemporaryDir folder;
    writeFile(folder.filePath("a.txt"), "x");
    writeFile(folder.filePath("b.jpg"), "this is no picture at all");
    TForm1 form;
    QVERIFY(showAndActivate(form));
    typeStartPath(form, folder.path());
    BoxAnswer answer;
    QTest::keyClick(form.Button1, Qt::Key_Return);
    QVERIFY(answer.seen().shown);
    QCOMPARE(answer.seen().icon, BoxIcon::error);
    QVERIFY(answer.seen().text.endsWith(u'.'));
    // No summary follows a failed run, so the last progress caption stays in the title.
    QCOMPARE(form.windowTitle(), folder.filePath("b.jpg"));  // the file being processed
    QVERIFY(readAll(folder.filePath("Fotos_Vemlo.txt")).contains(QStringLiteral("a.txt;")));
    QVERIFY(!form.running());
  }

  void theWindowTakesNoInputAndCannotBeClosedDuringARun() {
    QTemporaryDir folder;
    writeFile(folder.filePath("a.txt"), "x");
    HookedPlatform platform;
    // Both flags start at the value that fails the test, so a hook that is never called cannot
    // pass unnoticed.
    bool closed = true;
    bool running = false;
    TForm1* window = nullptr;
    platform.onOpenListing = [&](const std::string&) {
      running = window->running();
      // Input straight from the window system, as a user's would come.
      QWindow* native = window->windowHandle();
      QTest::mouseClick(native, Qt::LeftButton, {}, window->CheckBox5->geometry().topLeft() + QPoint(6, 8));
      QTest::keyClick(native, Qt::Key_Tab);
      closed = window->close();
    };
    TForm1 form(platform);
    // The hook dereferences this pointer, so it must be set before the first run lists a folder.
    window = &form;
    QVERIFY(showAndActivate(form));
    typeStartPath(form, folder.path());
    QTest::keyClick(form.Button1, Qt::Key_Space);

    QVERIFY(running);
    QVERIFY(!closed);
    QVERIFY(form.isVisible());
    // Checked after the run, so this also catches a click that was merely held back and delivered
    // late. The focus check below does the same for the Tab key.
    QVERIFY(!form.CheckBox5->isChecked());
    QCOMPARE(QApplication::focusWidget(), form.Button1);
    QVERIFY2(isSummary(form.windowTitle()), qPrintable(form.windowTitle()));
    QVERIFY(form.close());  // and afterwards it can
  }

  // Stamps up to and including the end are dropped. In the second row the 32-bit clock has
  // wrapped: 0x10 is smaller than 0xFFFFFF00 as a plain number, yet the unsigned difference is
  // 0x110, so it lies 272 ticks after the end and must be taken.
  void inputStampedUpToTheRunsEndIsDroppedWhenItComesLate_data() {
    QTest::addColumn<std::uint32_t>("end");
    QTest::addColumn<std::vector<std::uint32_t>>("dropped");
    QTest::addColumn<std::uint32_t>("taken");
    QTest::newRow("before and at the end") << 5000u << std::vector<std::uint32_t>{1, 4999, 5000} << 5001u;
    QTest::newRow("the clock wrapped after the end")
        << 0xFFFFFF00u << std::vector<std::uint32_t>{0xFFFFFE00u, 0xFFFFFF00u} << 0x10u;
  }

  void inputStampedUpToTheRunsEndIsDroppedWhenItComesLate() {
    QFETCH(std::uint32_t, end);
    QFETCH(std::vector<std::uint32_t>, dropped);
    QFETCH(std::uint32_t, taken);
    TForm1 form;
    QVERIFY(showAndActivate(form));
    // The filter removes itself after the first newer input; the QPointer turns null then and lets
    // the test see it.
    QPointer<RunInputFilter> filter = new RunInputFilter(form);
    filter->setEndTime(end);  // the run has ended; its input comes now

    int spot = 0;
    for (const std::uint32_t time : dropped) {
      clickQuoteBoxAt(form, time, spot++);
      QVERIFY2(!form.CheckBox5->isChecked(), qPrintable(QString::number(time)));
    }
    clickQuoteBoxAt(form, taken, spot++);  // made after the end
    QVERIFY(form.CheckBox5->isChecked());
    // Keeps the event loop running while it waits, so a deferred deletion can be carried out.
    QTRY_VERIFY(filter.isNull());
    // Reuses a stamp that was dropped before. Now it toggles the box back to unchecked.
    clickQuoteBoxAt(form, dropped.front(), spot++);  // the filter is gone: any input is taken
    QVERIFY(!form.CheckBox5->isChecked());
  }

  void titlesArePushedAtMostTwentyTimesASecondEndingOnTheLast() {
    // Static, so that the clock lambdas can read it without a capture. Time moves only when the
    // test advances it.
    static WindowReporter::Clock::time_point now{};
    QWidget window;
    int pushes = 0;
    struct TitleCounter : QObject {
      int& count;
      explicit TitleCounter(int& c) : count(c) {}
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowTitleChange) ++count;
        // False lets the event go on to the window; the filter only counts.
        return false;
      }
    } counter(pushes);
    window.installEventFilter(&counter);
    {
      WindowReporter reporter(window, [] { return now; });
      for (int file = 0; file < 1000; ++file) {  // one file a millisecond for a second
        now += std::chrono::milliseconds(1);
        const std::string caption = "/bilder/" + std::to_string(file) + ".jpg";
        // The kind changes at file 900 to show that write errors are held to the same rate as
        // progress.
        reporter.setStatusCaption(caption, file < 900 ? CaptionKind::progress : CaptionKind::writeError);
      }
      // 1000 ms at one push per 50 ms gives 20; one more or less is allowed for where the first
      // push falls. The push at the reporter's end is not yet counted.
      QVERIFY2(pushes >= 19 && pushes <= 21, qPrintable(QString::number(pushes)));
    }  // the run ends: the last caption is shown
    QCOMPARE(window.windowTitle(), QStringLiteral("/bilder/999.jpg"));

    // The clock stands still from here on, so the summary comes 0 ms after the progress caption
    // and can only appear because its kind is exempt from the rate limit.
    WindowReporter reporter(window, [] { return now; });
    reporter.setStatusCaption("/bilder/x.jpg", CaptionKind::progress);
    reporter.setStatusCaption("1 Dateien belegen 1 Byte", CaptionKind::summary);  // at once, though early
    QCOMPARE(window.windowTitle(), QStringLiteral("1 Dateien belegen 1 Byte"));
  }
};

// Supplies a `main` that creates the QApplication the widgets need and runs the private slots,
// once per row where a `_data` slot exists.
QTEST_MAIN(RunTest)
#include "run_test.moc"
