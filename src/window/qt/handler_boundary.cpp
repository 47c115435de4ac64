#include "window/qt/handler_boundary.h"

#include <exception>
#include <string>

#include "export/messages.h"
#include "window/qt/message_dialog.h"

namespace orvelta {

void runGuarded(QWidget* window, const std::function<void()>& handler) {
  std::string message;
  try {
    handler();
    return;
  } catch (const std::exception& error) {
    message = error.what();
  } catch (...) {
    message = "Unknown error";
  }
  // Shown outside the catch block: the box runs its own event loop.
  showErrorBox(window, QString::fromStdString(errorBoxText(message)));
}

}  // namespace orvelta
