#pragma once

#include <string>
#include <string_view>

#include "export/run_settings.h"

// What the window decides, known to no toolkit: both windows (Qt on Linux,
// Win32 on Windows) read their controls into TFormFields, let these
// functions decide, and only draw the result and wire the events. All texts
// are UTF-8; each window converts at its own edge.
namespace orvelta {

// The caption every refresh puts back.
inline constexpr const char* kWindowTitle = "Orvelta";

// What the window's controls hold.
struct TFormFields {
  std::string StartPath;        // LabeledEdit1
  std::string PhotoTablePath;   // LabeledEdit2, derived
  std::string SeriesTablePath;  // LabeledEdit3, derived
  std::string Separator;        // LabeledEdit4
  std::string PhotoPreview;     // LabeledEdit5, derived
  std::string SeriesPreview;    // LabeledEdit6, derived
  int PathForm = pmRelative;    // RadioGroup1's item index, a TPathMode
  bool QuotePaths = false;      // CheckBox5
  bool WithExtension = true;    // CheckBox3
  bool WithSize = true;         // CheckBox1
  bool WithDimensions = true;   // CheckBox2
  bool WithDate = true;         // CheckBox4
};

// The controls of a new window, before its first refresh: `startPath` as
// given (the platform's default start folder), ";" and the default boxes.
TFormFields defaultFormFields(std::string startPath);

// What a refresh makes of `fields`: the start path ends in the path
// delimiter (an empty one becomes `defaultStartPath` first, so that a run
// never starts at the file system's root by accident), the separator is its
// last character alone (";" when empty), and both target paths and both
// previews are derived. A window writes back only the texts that changed:
// writing a field's current text again must raise no change event.
TFormFields refreshedFields(const TFormFields& fields, std::string_view defaultStartPath);

// The byte offset of the caret after the separator's one character.
std::size_t separatorCaret(const TFormFields& fields);

// The texts of the radio group's four items, in item order.
std::string pathFormCaption(int item);

// The settings of a run as the controls hold them after a refresh. The
// start path is taken as the field holds it; prepareStartPath() (run_settings)
// turns a relative one into a full path before the run.
TRunSettings formRunSettings(const TFormFields& fields);

// The text of the "?" box, lines separated by CR LF, ending with one.
std::string helpText();

// The title of every message box: the executable's file name without its
// folder (either delimiter), cut off at its first ".", every letter after
// the first in lower case (only A to Z change).
std::string applicationTitle(std::string_view executablePath);

}  // namespace orvelta
