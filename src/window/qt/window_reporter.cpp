#include "window/qt/window_reporter.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "window/qt/message_dialog.h"

namespace orvelta {

WindowReporter::WindowReporter(QWidget& window, ClockFunction now) : window_(window), throttle_(now) {}

WindowReporter::~WindowReporter() { finish(); }

void WindowReporter::setStatusCaption(std::string_view text, CaptionKind kind) {
  if (throttle_.take(text, kind)) push();
}

void WindowReporter::showMessage(std::string_view text) {
  finish();  // the box stands over the run's last caption
  showMessageBox(&window_, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void WindowReporter::finish() {
  if (throttle_.pending()) push();
}

void WindowReporter::push() {
  const std::string& caption = throttle_.show();
  window_.setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
  // Lets the window system show the new title while the run keeps the
  // window busy; input waits.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace orvelta
