// Every setting of the window reaches the run: each control set as a user
// sets it, "Start" pressed, and the rows of both tables read back from a
// tiny tree. The start path's own forms: a relative one is taken from the
// current folder, as the console exporter takes it.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <string>

#include "picture_fixtures.h"
#include "window/qt/Unit1.h"
#include "window_test_support.h"

using namespace orvelta;
using namespace orvelta::testing;

namespace {

enum class Change { none, absolute, oneUp, twoUp, quotes, noExtension, noSize, noDimensions, noDate, comma };

void clickCentre(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

void clickButton(QAbstractButton* button) {
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Types `path` into the start path field and leaves it for "Start" by Shift+Tab.
void typeStartPath(TForm1& form, const QString& path) {
  clickCentre(form.LabeledEdit1);
  QTest::keyClick(form.LabeledEdit1, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(form.LabeledEdit1, path);
  QTest::keyClick(form.LabeledEdit1, Qt::Key_Backtab, Qt::ShiftModifier);
}

void apply(TForm1& form, Change change) {
  switch (change) {
    case Change::none: break;
    case Change::absolute: clickButton(form.RadioGroup1->item(0)); break;
    case Change::oneUp: clickButton(form.RadioGroup1->item(2)); break;
    case Change::twoUp: clickButton(form.RadioGroup1->item(3)); break;
    case Change::quotes: clickButton(form.CheckBox5); break;
    case Change::noExtension: clickButton(form.CheckBox3); break;
    case Change::noSize: clickButton(form.CheckBox1); break;
    case Change::noDimensions: clickButton(form.CheckBox2); break;
    case Change::noDate: clickButton(form.CheckBox4); break;
    case Change::comma:
      clickCentre(form.LabeledEdit4);
      QTest::keyClick(form.LabeledEdit4, Qt::Key_End);
      QTest::keyClick(form.LabeledEdit4, Qt::Key_Comma);
      break;
  }
}

// A file with `bytes`, last changed at local midnight of 5 March 2005, so
// that its date column holds the date alone.
bool writeFixture(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) return false;
  return file.setFileTime(QDateTime(QDate(2005, 3, 5), QTime(0, 0)), QFileDevice::FileModificationTime);
}

// The tree: sub/n.txt (5 bytes, no picture) and x.jpg (3 x 2 pixels).
bool makeTree(const QString& root) {
  const std::string jpeg = makeJpeg({.width = 3, .height = 2});
  return QDir(root).mkdir("sub") && writeFixture(root + "/sub/n.txt", "12345") &&
         writeFixture(root + "/x.jpg", QByteArray(jpeg.data(), static_cast<qsizetype>(jpeg.size())));
}

// The rows of a table, the tables' own rows left out (their sizes are what
// was written of them when the walk came by).
QStringList rowsOf(const QString& table) {
  QStringList rows = readAll(table).split(QStringLiteral("\r\n"));
  if (!rows.isEmpty() && rows.back().isEmpty()) rows.pop_back();
  rows.removeIf([](const QString& row) { return row.contains(QStringLiteral("_Vemlo.txt")); });
  return rows;
}

// The date column of the fixtures in the tests' C.UTF-8 locale.
const QString kDate = QStringLiteral("03/05/05");

}  // namespace

class SettingsTest : public QObject {
  Q_OBJECT

 private slots:
  // {S} stands for the start folder without its final "/", {J} for the
  // size of x.jpg, {D} for the files' date.
  void everySettingReachesTheRun_data() {
    QTest::addColumn<int>("change");
    QTest::addColumn<QStringList>("photos");
    QTest::addColumn<QStringList>("series");
    QTest::newRow("defaults") << int(Change::none)
                              << QStringList{"sub/n.txt;sub;txt;5;0;0;{D}", "x.jpg;;jpg;{J};3;2;{D}"}
                              << QStringList{"", "sub", ""};
    QTest::newRow("Absolute Pfade") << int(Change::absolute)
                                    << QStringList{"{S}/sub/n.txt;{S}/sub;txt;5;0;0;{D}",
                                                   "{S}/x.jpg;{S};jpg;{J};3;2;{D}"}
                                    << QStringList{"{S}", "{S}/sub", "{S}"};
    QTest::newRow("one up") << int(Change::oneUp)
                            << QStringList{"../sub/n.txt;../sub;txt;5;0;0;{D}", "../x.jpg;..;jpg;{J};3;2;{D}"}
                            << QStringList{"..", "../sub", ".."};
    QTest::newRow("two up") << int(Change::twoUp)
                            << QStringList{"../../sub/n.txt;../../sub;txt;5;0;0;{D}",
                                           "../../x.jpg;../..;jpg;{J};3;2;{D}"}
                            << QStringList{"../..", "../../sub", "../.."};
    QTest::newRow("quotes") << int(Change::quotes)
                            << QStringList{"\"sub/n.txt\";\"sub\";txt;5;0;0;{D}", "\"x.jpg\";\"\";jpg;{J};3;2;{D}"}
                            << QStringList{"\"\"", "\"sub\"", "\"\""};
    QTest::newRow("no extension") << int(Change::noExtension)
                                  << QStringList{"sub/n.txt;sub;5;0;0;{D}", "x.jpg;;{J};3;2;{D}"}
                                  << QStringList{"", "sub", ""};
    QTest::newRow("no size") << int(Change::noSize) << QStringList{"sub/n.txt;sub;txt;0;0;{D}", "x.jpg;;jpg;3;2;{D}"}
                             << QStringList{"", "sub", ""};
    QTest::newRow("no dimensions") << int(Change::noDimensions)
                                   << QStringList{"sub/n.txt;sub;txt;5;{D}", "x.jpg;;jpg;{J};{D}"}
                                   << QStringList{"", "sub", ""};
    QTest::newRow("no date") << int(Change::noDate) << QStringList{"sub/n.txt;sub;txt;5;0;0", "x.jpg;;jpg;{J};3;2"}
                             << QStringList{"", "sub", ""};
    QTest::newRow("comma") << int(Change::comma)
                           << QStringList{"sub/n.txt,sub,txt,5,0,0,{D}", "x.jpg,,jpg,{J},3,2,{D}"}
                           << QStringList{"", "sub", ""};
  }
  void everySettingReachesTheRun() {
    QFETCH(int, change);
    QFETCH(QStringList, photos);
    QFETCH(QStringList, series);
    QTemporaryDir folder;
    QVERIFY(makeTree(folder.path()));
    const QString jpegSize = QString::number(QFileInfo(folder.filePath("x.jpg")).size());
    for (QStringList* rows : {&photos, &series}) {
      for (QString& row : *rows) {
        row.replace("{S}", folder.path()).replace("{J}", jpegSize).replace("{D}", kDate);
      }
    }

    TForm1 form;
    QVERIFY(showAndActivate(form));
    typeStartPath(form, folder.path());
    apply(form, static_cast<Change>(change));
    clickCentre(form.Button1);
    QVERIFY2(form.windowTitle().contains(" Dateien belegen "), qPrintable(form.windowTitle()));
    QCOMPARE(rowsOf(folder.filePath("Fotos_Vemlo.txt")), photos);
    QCOMPARE(rowsOf(folder.filePath("Serien_Vemlo.txt")), series);
  }

  // The rows hold the full path of a relative start folder, the same from
  // wherever the window was started; the tables go into that folder.
  void aRelativeStartPathIsTakenFromTheCurrentFolder() {
    QTemporaryDir parent;
    QVERIFY(QDir(parent.path()).mkdir("fotos"));
    const QString start = parent.filePath("fotos");
    QVERIFY(makeTree(start));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(parent.path()));

    TForm1 form;
    QVERIFY(showAndActivate(form));
    typeStartPath(form, "fotos");
    QCOMPARE(form.LabeledEdit1->text(), QStringLiteral("fotos/"));  // the field keeps what was typed
    clickButton(form.RadioGroup1->item(0));
    clickCentre(form.Button1);
    QVERIFY(QDir::setCurrent(before));

    const QStringList photos = rowsOf(start + "/Fotos_Vemlo.txt");
    QCOMPARE(photos.size(), 2);
    QVERIFY2(photos[0].startsWith(start + "/sub/n.txt;" + start + "/sub;"), qPrintable(photos[0]));
    QCOMPARE(rowsOf(start + "/Serien_Vemlo.txt"), (QStringList{start, start + "/sub", start}));
  }

  // Without a current folder a relative start path names nothing: no run,
  // the default error box tells why.
  void aRelativeStartPathWithoutACurrentFolderShowsTheReason() {
    const QString before = QDir::currentPath();
    {
      QTemporaryDir gone;
      QVERIFY(QDir::setCurrent(gone.path()));
    }  // removed while it is the current folder
    TForm1 form;
    QVERIFY(showAndActivate(form));
    typeStartPath(form, "fotos");
    BoxAnswer answer;
    clickCentre(form.Button1);
    QVERIFY(QDir::setCurrent(before));
    QVERIFY(answer.seen().shown);
    QCOMPARE(answer.seen().icon, BoxIcon::error);
    QVERIFY2(answer.seen().text.startsWith("Der aktuelle Ordner ist nicht bestimmbar: ") &&
                 answer.seen().text.endsWith("."),
             qPrintable(answer.seen().text));
    QCOMPARE(form.windowTitle(), QStringLiteral("Orvelta"));  // no run began
    QVERIFY(!form.running());
  }
};

QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
