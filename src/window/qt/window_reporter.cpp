#include "window/qt/window_reporter.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "window/qt/message_dialog.h"

namespace orvelta {

WindowReporter::WindowReporter(QWidget& window, ClockFunction now) : window_(window), now_(now) {}

WindowReporter::~WindowReporter() { finish(); }

void WindowReporter::setStatusCaption(std::string_view text, CaptionKind kind) {
  pending_.assign(text);
  hasPending_ = true;
  if (kind == CaptionKind::summary) {
    push();
    return;
  }
  const Clock::time_point now = now_();
  if (!pushedOnce_ || now - lastPush_ >= kPushInterval) {
    lastPush_ = now;
    push();
  }
}

void WindowReporter::showMessage(std::string_view text) {
  finish();  // the box stands over the run's last caption
  showMessageBox(&window_, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void WindowReporter::finish() {
  if (hasPending_) push();
}

void WindowReporter::push() {
  hasPending_ = false;
  pushedOnce_ = true;
  window_.setWindowTitle(QString::fromUtf8(pending_.data(), static_cast<qsizetype>(pending_.size())));
  // Lets the window system show the new title while the run keeps the
  // window busy; input waits.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace orvelta
