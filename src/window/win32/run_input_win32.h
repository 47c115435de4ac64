#pragma once

#include <windows.h>

namespace orvelta {

// Input to a window that runs an export on its own thread: while the run
// lasts the window answers the window system but takes no input, and input
// made during the run is not carried out after it.

// Keyboard and mouse messages, of the client area and the frame (a click on
// the close box is one): what a user does to the window.
bool isInputMessage(UINT message);

// Answers the window system once while a run lasts: sent messages, posted
// ones and painting are handled, so that Windows does not take the window
// for hung; input messages that are taken from the posted queue are dropped,
// and input that waits in the input queue stays there for
// dropInputUntil(). A WM_QUIT met here is posted again for the message loop.
void answerWindowSystem();

// Drops the keyboard and mouse messages of this thread stamped no later
// than `endTime` (a GetTickCount() reading at the run's end); later ones
// stay for the message loop.
void dropInputUntil(DWORD endTime);

}  // namespace orvelta
