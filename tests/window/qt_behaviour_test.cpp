// The behaviours of Qt's widgets that the window's event wiring relies on.
// A Qt release that changes one of them breaks the wiring; these tests say
// which.

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Records focus changes of the field and the button's clicks, in order.
class FocusLog : public QLineEdit {
 public:
  QStringList* log = nullptr;
  using QLineEdit::QLineEdit;

 protected:
  void focusOutEvent(QFocusEvent* event) override {
    log->append(QStringLiteral("field left"));
    QLineEdit::focusOutEvent(event);
  }
};

}  // namespace

class QtBehaviourTest : public QObject {
  Q_OBJECT

 private slots:
  // The separator field's refresh writes the field from inside its own
  // change event; the chain ends because the same text emits nothing.
  void lineEditSetTextEmitsOnlyForADifferentText() {
    QLineEdit field(QStringLiteral(";"));
    QSignalSpy changed(&field, &QLineEdit::textChanged);
    field.setText(QStringLiteral(";"));
    QCOMPARE(changed.count(), 0);
    field.setText(QStringLiteral(","));
    QCOMPARE(changed.count(), 1);
  }

  // The path form refreshes on a change of selection only.
  void radioGroupTogglesOnlyWhenTheSelectionMoves() {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    QButtonGroup group;
    for (int i = 0; i < 3; ++i) {
      auto* item = new QRadioButton(QStringLiteral("Item %1").arg(i), &window);
      column->addWidget(item);
      group.addButton(item, i);
    }
    group.button(1)->setChecked(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy clicked(&group, &QButtonGroup::idClicked);
    QSignalSpy toggled(&group, &QButtonGroup::idToggled);

    QTest::mouseClick(group.button(1), Qt::LeftButton, {}, QPoint(6, group.button(1)->height() / 2));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(toggled.count(), 0);

    group.button(1)->setFocus();
    QTest::keyClick(group.button(1), Qt::Key_Down);
    QCOMPARE(group.checkedId(), 2);
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(toggled.count(), 2);  // off for item 1, on for item 2
  }

  // A check box refreshes on the user's toggles, never on a programmatic one.
  void checkBoxClickedComesForMouseAndSpaceOnly() {
    QCheckBox box(QStringLiteral("Feld"));
    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QSignalSpy clicked(&box, &QCheckBox::clicked);
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(6, box.height() / 2));
    QTest::keyClick(&box, Qt::Key_Space);
    QCOMPARE(clicked.count(), 2);
    box.setChecked(!box.isChecked());
    QCOMPARE(clicked.count(), 2);
  }

  // A typed start path is normalised before "Start" runs with it.
  void aFieldLosesTheFocusAtThePressBeforeTheButtonIsClicked() {
    QWidget window;
    QStringList log;
    auto* field = new FocusLog(&window);
    field->log = &log;
    auto* button = new QPushButton(QStringLiteral("Start"), &window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(field);
    column->addWidget(button);
    connect(button, &QPushButton::clicked, [&log] { log.append(QStringLiteral("clicked")); });
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QTest::mousePress(button, Qt::LeftButton);
    QCOMPARE(log, QStringList{QStringLiteral("field left")});
    QTest::mouseRelease(button, Qt::LeftButton);
    QCOMPARE(log, (QStringList{QStringLiteral("field left"), QStringLiteral("clicked")}));
  }

  // Enter on a focused button of a plain window needs autoDefault.
  void aFocusedButtonTakesReturnOnlyWithAutoDefault() {
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Start"), &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    button->setFocus();
    QSignalSpy clicked(button, &QPushButton::clicked);
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(clicked.count(), 0);
    button->setAutoDefault(true);
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(clicked.count(), 1);
  }
};

QTEST_MAIN(QtBehaviourTest)
#include "qt_behaviour_test.moc"
