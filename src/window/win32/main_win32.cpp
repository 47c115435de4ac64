// The window program on Windows: one window, no command line.

#include <windows.h>
#include <commctrl.h>

#include <exception>
#include <string>

#include "export/messages.h"
#include "window/win32/Unit1.h"
#include "window/win32/message_box_win32.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  // The manifest says so as well; positions grow with the font from here.
  SetProcessDPIAware();
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  std::string failure;
  try {
    orvelta::TForm1 Form1;
    Form1.Show(showCommand);
    return Form1.runMessageLoop();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  orvelta::showErrorBox(nullptr, orvelta::errorBoxText(failure));
  return 1;
}
