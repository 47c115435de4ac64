#pragma once

#include <QString>

namespace orvelta {

// The text of the "?" box: what the program makes, the columns of the photo
// table, and a short block naming the program and its version. Lines are
// separated by CR LF, and the text ends with one.
QString helpText();

}  // namespace orvelta
