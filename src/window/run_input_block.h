#pragma once

#include <QObject>
#include <QWidget>

namespace orvelta {

// Keeps a window from taking input while it runs an export on the
// user-interface thread. Title updates during the run let the event loop
// run without user input; that input would otherwise wait and reach the
// window after the run (a second click on "Start" would start a second run).
// The block swallows it instead: on its way out it lets the waiting events
// arrive and drops the input among them. Closing the window is refused by
// the window itself while running() is true.
class RunInputBlock final : public QObject {
 public:
  explicit RunInputBlock(QWidget& window);
  ~RunInputBlock() override;
  RunInputBlock(const RunInputBlock&) = delete;
  RunInputBlock& operator=(const RunInputBlock&) = delete;

 protected:
  bool eventFilter(QObject* target, QEvent* event) override;

 private:
  QWidget& window_;
};

}  // namespace orvelta
