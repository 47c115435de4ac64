# Sourced by the real-input checks of the two windows.
#
# shown_windows_named NAME: the shown X windows whose name is exactly NAME,
# one id a line. xdotool matches names without regard to case, and a
# program has windows named like it that are not the main window (Qt's
# hidden leader window "orvelta", the message boxes titled "orvelta").
shown_windows_named() {
  local id
  for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && echo "$id"
  done
}

# main_window: the window titled "Orvelta"; fails while there is none.
main_window() {
  shown_windows_named Orvelta | head -n 1 | grep .
}
