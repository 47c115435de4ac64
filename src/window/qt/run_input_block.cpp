#include "window/qt/run_input_block.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QInputEvent>
#include <QTimer>
#include <QWindow>

#include "window/qt/event_stamp.h"

namespace orvelta {
namespace {

// A mark comes back within one round trip to the window system; should it
// never come (the window went away), the filter still ends.
constexpr int kMarkWaitMs = 2000;

bool isUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

// Window-system times are milliseconds in 32 bits and wrap after 49 days.
bool stampedAfter(quint64 stamp, std::uint32_t time) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(stamp) - time) > 0;
}

QPointer<RunInputFilter> latestFilter;

}  // namespace

RunInputFilter::RunInputFilter(QWidget& window) : QObject(&window), window_(window) {
  if (latestFilter != nullptr && latestFilter->parent() == &window) latestFilter->finish();
  latestFilter = this;
  QCoreApplication::instance()->installEventFilter(this);
}

RunInputFilter::~RunInputFilter() {
  if (state_ != State::finished) {
    QCoreApplication::instance()->removeEventFilter(this);
    QCoreApplication::instance()->removeNativeEventFilter(this);
  }
}

void RunInputFilter::runEnded() {
  if (state_ != State::running) return;
  state_ = State::awaitingMark;
  QCoreApplication::instance()->installNativeEventFilter(this);
  // Input queued so far is delivered now and dropped here. The dispatcher
  // is woken first: the run's passes of the event loop left the input
  // waiting, and an idle dispatcher would not hand it over in this pass.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (state_ != State::awaitingMark) return;
  if (!requestEventStamp(window_)) {
    finish();
    return;
  }
  QTimer::singleShot(kMarkWaitMs, this, [this] {
    if (state_ == State::awaitingMark) finish();
  });
}

void RunInputFilter::setEndTime(std::uint32_t time) {
  if (state_ == State::finished) return;
  state_ = State::ended;
  endTime_ = time;
  QCoreApplication::instance()->removeNativeEventFilter(this);
  // Everything the window system had queued before the mark is handed
  // over in the pass that brought the mark; the next pass finds only
  // input made after it.
  QTimer::singleShot(0, this, [this] { finish(); });
}

bool RunInputFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (state_ == State::awaitingMark) {
    if (const std::optional<std::uint32_t> time = eventStampTime(eventType, message, window_)) setEndTime(*time);
  }
  return false;
}

bool RunInputFilter::eventFilter(QObject* target, QEvent* event) {
  if (state_ == State::finished || !isUserInput(event->type()) || !isForWindow(target)) return false;
  if (state_ == State::ended && event->isInputEvent()) {
    const quint64 stamp = static_cast<QInputEvent*>(event)->timestamp();
    if (stamp != 0 && stampedAfter(stamp, endTime_)) {
      finish();
      return false;
    }
  }
  return true;
}

bool RunInputFilter::isForWindow(QObject* target) const {
  // Input from the window system reaches the window's native window first,
  // before a press could move the keyboard focus; it is dropped there.
  if (target->isWindowType()) return target == window_.windowHandle();
  return target->isWidgetType() && static_cast<QWidget*>(target)->window() == &window_;
}

void RunInputFilter::finish() {
  if (state_ == State::finished) return;
  state_ = State::finished;
  QCoreApplication::instance()->removeEventFilter(this);
  QCoreApplication::instance()->removeNativeEventFilter(this);
  deleteLater();
}

RunInputBlock::RunInputBlock(QWidget& window) : filter_(new RunInputFilter(window)) {}

RunInputBlock::~RunInputBlock() {
  if (filter_ != nullptr) filter_->runEnded();
}

}  // namespace orvelta
