/*
 * Supports tests of the Qt form. BoxAnswer polls with a timer on the test's own thread, so it
 * needs a running event loop, such as a modal box's, to find the box, record it and press the key.
 * HookedPlatform forwards to the system platform, calling its optional hook before a listing is
 * opened.
 */
#include "window_test_support.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QTimer>

namespace orvelta::testing {

bool showAndActivate(TForm1& form) {
  form.show();
  return QTest::qWaitForWindowActive(&form);
}

struct BoxAnswer::Poll {
  QTimer timer;
};

BoxAnswer::BoxAnswer(Qt::Key key, std::function<void(MessageDialog&)> inspect) : poll_(std::make_unique<Poll>()) {
  poll_->timer.setInterval(5);
  QObject::connect(&poll_->timer, &QTimer::timeout, [this, key, inspect] {
    auto* box = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    // Stopped before inspect and the key press, as events handled there could otherwise fire the
    // timer again and overwrite seen_ with another box.
    poll_->timer.stop();
    seen_.shown = true;
    seen_.title = box->windowTitle();
    seen_.text = box->text();
    seen_.icon = box->icon();
    if (inspect) inspect(*box);
    QWidget* focused = box->focusWidget();
    QTest::keyClick(focused != nullptr ? focused : box, key);
  });
  poll_->timer.start();
}

BoxAnswer::~BoxAnswer() = default;

std::unique_ptr<DirListing> HookedPlatform::openListing(const std::string& path) {
  if (onOpenListing) onOpenListing(path);
  return systemPlatform().openListing(path);
}

std::unique_ptr<TableFile> HookedPlatform::newTableFile() { return systemPlatform().newTableFile(); }

QString readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}

}  // namespace orvelta::testing
