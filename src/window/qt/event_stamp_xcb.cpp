// The mark on X11: appending nothing to a property of the window's own makes
// the server send a property-change event with its time, behind every
// event it had queued for us before.
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>

#include "window/qt/event_stamp.h"

namespace orvelta {
namespace {

xcb_atom_t markAtom = XCB_ATOM_NONE;  // interned on the first request

xcb_connection_t* x11Connection() {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace

bool requestEventStamp(QWidget& window) {
  xcb_connection_t* connection = x11Connection();
  const auto native = static_cast<xcb_window_t>(window.internalWinId());
  if (connection == nullptr || native == XCB_WINDOW_NONE) return false;
  if (markAtom == XCB_ATOM_NONE) {
    static const char kName[] = "_ORVELTA_EVENT_STAMP";
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, sizeof kName - 1, kName);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr) return false;
    markAtom = reply->atom;
    std::free(reply);
  }
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, native, markAtom, XCB_ATOM_STRING, 8, 0, nullptr);
  xcb_flush(connection);
  return true;
}

std::optional<std::uint32_t> eventStampTime(const QByteArray& eventType, void* message, const QWidget& window) {
  if (markAtom == XCB_ATOM_NONE || eventType != "xcb_generic_event_t") return std::nullopt;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return std::nullopt;
  const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
  if (change->atom != markAtom || change->window != static_cast<xcb_window_t>(window.internalWinId())) {
    return std::nullopt;
  }
  return change->time;
}

}  // namespace orvelta
