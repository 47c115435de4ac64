#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>

namespace orvelta {

// Drops the input a window gets while it runs an export on the
// user-interface thread, also when it arrives after the run. Title updates
// during the run let the event loop run without user input; that input
// waits, and the window system hands it over when it next gets the chance,
// which can be after the run's last pass of the event loop (a second click
// on "Start" would start a second run, a click on a check box would tick it).
//
// When the run has ended, the filter asks the window system for a mark
// stamped with the window system's clock (event_stamp.h): input up to the
// mark's time is dropped whenever it arrives, and input with a later time
// stamp ends the filter, as does the first pass of the event loop after the
// mark. Where the window system gives no mark, the events queued at the
// run's end are delivered and dropped, and the filter ends.
//
// Only the running window's input is dropped: a message box of the run
// takes its input as usual.
class RunInputFilter final : public QObject, public QAbstractNativeEventFilter {
 public:
  // Filters from now on. Owned by `window`; deletes itself when it ends.
  // A filter still waiting for a mark of an earlier run ends: this one
  // drops everything that one would.
  explicit RunInputFilter(QWidget& window);
  ~RunInputFilter() override;
  RunInputFilter(const RunInputFilter&) = delete;
  RunInputFilter& operator=(const RunInputFilter&) = delete;

  // The run has returned.
  void runEnded();

  // The window system's time of the run's end: input stamped later is
  // taken and ends the filter.
  void setEndTime(std::uint32_t time);

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 protected:
  bool eventFilter(QObject* target, QEvent* event) override;

 private:
  enum class State { running, awaitingMark, ended, finished };

  bool isForWindow(QObject* target) const;
  void finish();

  QWidget& window_;
  State state_ = State::running;
  std::uint32_t endTime_ = 0;
};

// Filters the window's input from its construction to the end of the run,
// which is its destruction, and on as long as input of the run may still
// come (see RunInputFilter). Closing the window is refused by the window
// itself while running() is true.
class RunInputBlock final {
 public:
  explicit RunInputBlock(QWidget& window);
  ~RunInputBlock();
  RunInputBlock(const RunInputBlock&) = delete;
  RunInputBlock& operator=(const RunInputBlock&) = delete;

 private:
  QPointer<RunInputFilter> filter_;
};

}  // namespace orvelta
