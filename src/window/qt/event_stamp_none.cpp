// Window systems without a stamped mark in their event stream.
#include "window/qt/event_stamp.h"

namespace orvelta {

bool requestEventStamp(QWidget&) { return false; }

std::optional<std::uint32_t> eventStampTime(const QByteArray&, void*, const QWidget&) { return std::nullopt; }

}  // namespace orvelta
