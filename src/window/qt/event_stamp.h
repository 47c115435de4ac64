#pragma once

#include <QByteArray>
#include <QWidget>
#include <cstdint>
#include <optional>

namespace orvelta {

// A mark in the window system's stream of events, stamped with the window
// system's clock, the clock of its input events' time stamps
// (QInputEvent::timestamp()). Input made before the mark was requested
// comes before it in the stream or carries an earlier time.
//
// Only X11 gives such marks (a zero-length property append on the window,
// answered by a property-change event with the server's time); elsewhere
// requestEventStamp() returns false and no mark comes.

// Asks for a mark on `window`; false where none will come.
bool requestEventStamp(QWidget& window);

// The time of the mark when `message`, a native event of the kind
// `eventType`, is the mark for `window`.
std::optional<std::uint32_t> eventStampTime(const QByteArray& eventType, void* message, const QWidget& window);

}  // namespace orvelta
