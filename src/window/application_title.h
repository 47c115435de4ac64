#pragma once

#include <QString>

namespace orvelta {

// The title of every message box: the executable's file name without its
// folder, cut off at its first ".", every letter after the first in lower
// case (only A to Z change). The program never sets a title of its own.
QString applicationTitle(const QString& executablePath);

// The title for the running program.
QString applicationTitle();

}  // namespace orvelta
