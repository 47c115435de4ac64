#pragma once

namespace orvelta {

// The number that "JPEG error #N" shows for the installed library's message
// code `code`. Codes are reported as numbered in libjpeg release 6a, matched
// by their symbolic names, so the figures do not depend on how the installed
// library was built. A code release 6a lacks is shown as 1000 plus the
// installed library's own number: it stays traceable in the library's
// jerror.h and can never be mistaken for a release-6a code.
int jpegErrorNumber(int code);

}  // namespace orvelta
