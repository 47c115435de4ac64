#include "window/run_input_block.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

namespace orvelta {
namespace {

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

}  // namespace

RunInputBlock::RunInputBlock(QWidget& window) : window_(window) {
  QCoreApplication::instance()->installEventFilter(this);
}

RunInputBlock::~RunInputBlock() {
  // Input that arrived during the run is delivered now and dropped here.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::instance()->removeEventFilter(this);
}

bool RunInputBlock::eventFilter(QObject* target, QEvent* event) {
  if (!isUserInput(event->type())) return false;
  // Input from the window system reaches the window's native window first,
  // before a press could move the keyboard focus; drop it there. Only this
  // window: a message box of the run takes its input as usual.
  if (target->isWindowType()) return target == window_.windowHandle();
  return target->isWidgetType() && static_cast<QWidget*>(target)->window() == &window_;
}

}  // namespace orvelta
