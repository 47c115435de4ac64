#include "window/win32/run_input_win32.h"

namespace orvelta {
namespace {

// How many messages one answer handles at most: a title update must not
// turn into a message loop of its own.
constexpr int kMessagesPerAnswer = 64;

// True when `time` is not later than `end`; message times wrap after 49 days.
bool notLater(DWORD time, DWORD end) { return static_cast<LONG>(time - end) <= 0; }

void dropRange(UINT first, UINT last, DWORD endTime) {
  MSG message;
  while (PeekMessageW(&message, nullptr, first, last, PM_NOREMOVE | PM_NOYIELD)) {
    // A quit is met whatever the range: it stays for the message loop.
    if (message.message == WM_QUIT || !notLater(message.time, endTime)) return;
    PeekMessageW(&message, nullptr, first, last, PM_REMOVE | PM_NOYIELD);
  }
}

}  // namespace

bool isInputMessage(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) || message == WM_NCMOUSEHOVER ||
         message == WM_NCMOUSELEAVE || message == WM_MOUSEHOVER || message == WM_MOUSELEAVE || message == WM_INPUT;
}

void answerWindowSystem() {
  // Painting, sent and posted messages only: the input queue is left alone.
  constexpr UINT kNoInput = PM_QS_PAINT | PM_QS_SENDMESSAGE | PM_QS_POSTMESSAGE;
  MSG message;
  for (int handled = 0; handled < kMessagesPerAnswer; ++handled) {
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | kNoInput)) return;
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (isInputMessage(message.message)) continue;  // posted input: dropped as the user's is
    DispatchMessageW(&message);
  }
}

void dropInputUntil(DWORD endTime) {
  dropRange(WM_KEYFIRST, WM_KEYLAST, endTime);
  dropRange(WM_MOUSEFIRST, WM_MOUSELAST, endTime);
  dropRange(WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK, endTime);
}

}  // namespace orvelta
