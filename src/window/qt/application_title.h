#pragma once

#include <QString>

namespace orvelta {

// The title of every message box, for the running program: the shared rule
// (window/form_logic.h) applied to this executable's path. The program never
// sets a title of its own.
QString applicationTitle();

}  // namespace orvelta
