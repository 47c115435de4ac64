#pragma once

#include <QWidget>
#include <functional>

namespace orvelta {

// Runs an event handler of `window`. An error that escapes it ends the
// handler and is shown in the default error box (the message with "."
// appended by the usual rule); then the program goes on waiting for input.
// Every handler of the window runs through here: Qt's event loop must never
// see an exception, which would end the program.
void runGuarded(QWidget* window, const std::function<void()>& handler);

// A slot that runs `handler` of `window` through runGuarded, for connect().
template <class Window>
auto guarded(Window* window, void (Window::*handler)()) {
  return [window, handler] { runGuarded(window, [window, handler] { (window->*handler)(); }); };
}

}  // namespace orvelta
