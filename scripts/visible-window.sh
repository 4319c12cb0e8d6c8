# Sourced by the scripts that drive the program's windows on a virtual display.
# visible_window <title pattern>: the first shown window whose title matches, waited for up to 20 s; nothing
# when none came. (xdotool's own waiting fails when a window goes while it looks: it is asked again instead.)
visible_window() {
  local found=
  for _ in $(seq 1 200); do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
    [ -n "$found" ] && break
    sleep 0.1
  done
  echo "$found"
}
