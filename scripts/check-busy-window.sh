#!/usr/bin/env bash
# What a person sees while the set-up searches for its server, on a real X display with a window manager
# (Xvfb and openbox), where a window can be painted only once the window manager has mapped and exposed
# it: ZeltClientSetup starts with no server named; its wizard must come up at its designed size in the
# middle of the screen, frame and all; Start is pressed, and while the search on loopback runs the busy
# window must be on the screen with its text painted. Then the server is chosen in the server dialog, and
# the run goes on to the update dialog, which unpacks the server's client files over the wizard: once it has
# gone, the wizard must show again, within a second, the very pixels it showed there before the dialog
# came, and the run must end as a success. The screen and the busy window are kept in OUT_DIR (default
# <build>/busy-window); the script fails when the busy window does not appear or shows no text, or when the
# update dialog leaves its picture in the wizard. A last run names a server at a port nothing listens on: the
# box that says so must come without the busy window beside it. Where the account may mount a file system
# (root), a run into a folder on a read-only one must show the one box that names it and end as a failure.
#   BUILD_DIR=build-ci bash scripts/check-busy-window.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$top/build}
out=${OUT_DIR:-$build_dir/busy-window}
setup=$build_dir/src/ZeltClientSetup/ZeltClientSetup
server=$build_dir/server/ZeltDBServer/ZeltDBServer
grab=$build_dir/tools/GrabScreen/GrabScreen
image_tool=$build_dir/tools/BuildClientImage/BuildClientImage
for tool in Xvfb openbox xdotool xwininfo python3; do
  command -v "$tool" >/dev/null || { echo "check-busy-window: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
for program in "$setup" "$server" "$grab" "$image_tool"; do
  [ -x "$program" ] || { echo "check-busy-window: $program is not built" >&2; exit 1; }
done

root=$(mktemp -d "${TMPDIR:-/tmp}/bramlind-busy-XXXXXX")
export BRAMLIND_ROOT=$root
# The database's own temporary files (SQLite's) stay inside the throw-away root too.
export SQLITE_TMPDIR=$root
# A sanitizer build reports the leaks of the system's libraries that the tests also leave aside.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/tests/support/lsan.supp:print_suppressions=0}
xvfb_pid= wm_pid= server_pid= setup_pid= xev_pid= watch_pid= mounted=
cleanup() {
  # The set-up runs in a process group of its own, with the elevated copy it starts.
  [ -n "$setup_pid" ] && kill -- "-$setup_pid" 2>/dev/null
  for pid in $watch_pid $setup_pid $server_pid $xev_pid $wm_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT

# A display of our own: never :0 or :99, which others may use.
for n in $(seq 130 170); do
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  if kill -0 "$xvfb_pid" 2>/dev/null; then export DISPLAY=":$n"; break; fi
  xvfb_pid=
done
[ -n "$xvfb_pid" ] || { echo "check-busy-window: no free display for Xvfb" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 1

# The server answers the search on loopback; the set-up is told to search there, on this port.
discovery_port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$server" --name BUSY --listen 127.0.0.1 --port 0 --discovery-address 127.0.0.1 \
  --discovery-port "$discovery_port" >"$root/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do
  grep -q 'listening on TCP port' "$root/server.log" && break
  sleep 0.1
done
grep -q 'listening on TCP port' "$root/server.log" || { cat "$root/server.log"; exit 1; }
port=$(sed -n 's/.*listening on TCP port \([0-9]*\).*/\1/p' "$root/server.log")
# The client files the update dialog unpacks: the demo's, and two files of picture data that keep it on the
# screen for a moment.
image="$root/client-image"
cp -r "$top/resources/demo-image" "$image"
for n in 1 2; do head -c 4000000 /dev/urandom >"$image/ZeltDemoPictures$n.dat"; done
"$image_tool" --server "ZELTDB3-BUSY@127.0.0.1:$port" "$image" >"$root/image.log" 2>&1 ||
  { cat "$root/image.log"; exit 1; }
settings="$root/home/$(id -un)/.local/share/Tarvenic Devices"
mkdir -p "$settings"
printf '[Connection]\nDiscoveryAddress=127.0.0.1\nDiscoveryPort=%s\n' "$discovery_port" >"$settings/Zelt.ini"

# Every placing and mapping of the window manager's frames is noted, to see whether a window moves once
# it is on the screen.
xev -root -event substructure >"$root/frames.log" 2>&1 &
xev_pid=$!
setsid "$setup" -Lang=2 -Path=DEFAULT >"$root/setup.log" 2>&1 &
setup_pid=$!
# shellcheck source=visible-window.sh
. "$top/scripts/visible-window.sh"
# another_window <title pattern> <window> <tries>: the first visible window of that title other than the given
# one, looked for every 0.1 s while the set-up runs; empty when none came.
another_window() {
  local found= w
  for _ in $(seq 1 "$3"); do
    for w in $(xdotool search --onlyvisible --name "$1" 2>/dev/null || true); do
      [ "$w" = "$2" ] || found=$w
    done
    [ -n "$found" ] && break
    kill -0 "$setup_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "$found"
}
# placed_in_middle <window> <name>: true when the window, with the window manager's frame around it, lies in
# the middle of the screen (to a pixel); says where it lies. Sets width and height to the window's own size.
placed_in_middle() {
  local info x y left right top bottom off_x off_y
  info=$(xwininfo -id "$1")
  read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ',')
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  width=$(sed -n 's/.*Width: *//p' <<<"$info")
  height=$(sed -n 's/.*Height: *//p' <<<"$info")
  echo "$2 ${width}x${height}+${x}+${y}, frame ${left:-?} ${right:-?} ${top:-?} ${bottom:-?}"
  if [ -z "${bottom:-}" ]; then
    echo "check-busy-window: the window manager framed no window for $2" >&2
    return 1
  fi
  off_x=$(((x - left) + (left + width + right) / 2 - 1024 / 2))
  off_y=$(((y - top) + (top + height + bottom) / 2 - 768 / 2))
  if [ "${off_x#-}" -gt 1 ] || [ "${off_y#-}" -gt 1 ]; then
    echo "check-busy-window: $2's window is ${off_x},${off_y} pixels off the screen's middle" >&2
    return 1
  fi
}
wizard=$(visible_window ' - Client Setup$')
[ -n "$wizard" ] || { echo "check-busy-window: the wizard did not appear" >&2; cat "$root/setup.log"; exit 1; }
sleep 0.5
# The wizard at its designed size, its whole window (with the window manager's frame) in the middle of the
# screen.
placed_in_middle "$wizard" wizard || exit 1
if [ "$width" != 450 ] || [ "$height" != 285 ]; then
  echo "check-busy-window: the wizard is ${width}x${height}, not its designed 450x285" >&2
  exit 1
fi
# The wizard's frame is where it appeared: the window was placed with its frame before it was mapped, not
# moved once the window manager had framed it.
frame=$(awk -v w="$(printf '0x%x' "$wizard")" '/^ReparentNotify/ { r = 1; next } /^[A-Za-z]/ { r = 0 }
  r && $0 ~ "window " w "," { sub(/.*parent /, ""); sub(/,.*/, ""); print; exit }' "$root/frames.log")
[ -n "$frame" ] || { echo "check-busy-window: the wizard's frame is not in $root/frames.log" >&2; exit 1; }
places=$(awk -v f="$frame" '/^[A-Za-z]/ { type = $1; next }
  $0 !~ "window " f "," { next }
  type == "ConfigureNotify" { match($0, /\([-0-9]+,[-0-9]+\)/); at = substr($0, RSTART, RLENGTH); if (mapped) print at }
  type == "MapNotify" { mapped = 1; print at }' "$root/frames.log" | uniq)
echo "wizard frame $frame at: $(echo $places)"
if [ -z "$places" ] || [ "$(wc -l <<<"$places")" != 1 ]; then
  echo "check-busy-window: the wizard moved after it appeared: $(echo $places)" >&2
  exit 1
fi
xdotool windowactivate --sync "$wizard" >/dev/null 2>&1 || true
sleep 0.3
xdotool key --clearmodifiers Return

# The busy window: a shown window of the set-up (the launcher's elevated copy shows it) without a title of
# its own, so named after the program. shown_busy_window: the one on the screen now, or nothing.
shown_busy_window() {
  local w name
  for w in $(xdotool search --onlyvisible --class ZeltClientSetup 2>/dev/null || true); do
    name=$(xdotool getwindowname "$w" 2>/dev/null) || continue
    [ -z "$name" ] || [ "$name" = ZeltClientSetup ] || continue
    echo "$w"
    return
  done
}
busy=
for _ in $(seq 1 100); do
  busy=$(shown_busy_window)
  [ -n "$busy" ] && break
  sleep 0.05
done
[ -n "$busy" ] || { echo "check-busy-window: no busy window appeared after Start" >&2; exit 1; }
# Looked at while it shows: it must come to show its text, on white, inside its frame (the frame and the
# text share one blue; the frame is the 2 pixels along its edge). Unpainted, the screen shows what lies
# below it.
mkdir -p "$out"
inset=9
painted=0
for _ in $(seq 1 100); do
  info=$(xwininfo -id "$busy" 2>/dev/null) || break
  grep -q 'Map State: IsViewable' <<<"$info" || break
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  width=$(sed -n 's/.*Width: *//p' <<<"$info")
  height=$(sed -n 's/.*Height: *//p' <<<"$info")
  read -r ink white total < <("$grab" --ink "$out/screen.png" $((x + inset)) $((y + inset)) \
    $((width - 2 * inset)) $((height - 2 * inset)) 42549C) || continue
  if [ "$ink" -ge 100 ] && [ $((white * 100)) -ge $((total * 60)) ]; then
    painted=1
    break
  fi
done
echo "busy window ${width:-?}x${height:-?}+${x:-?}+${y:-?}: ${ink:-?} pixels of its text colour, ${white:-?} white of ${total:-?} inside it ($out/screen.png)"
if [ "$painted" != 1 ]; then
  echo "check-busy-window: the busy window showed no text while it was on the screen" >&2
  exit 1
fi

# The wizard is watched from now on: its last picture before the update dialog comes is compared with what it
# shows where the dialog lay once the dialog has gone.
"$grab" --uncovered "$out" ' - Client Setup' ' - Update workstation' 1000 >"$root/uncovered.log" 2>&1 &
watch_pid=$!
# The server dialog searches once it is on the screen, the busy window showing; once the search has found
# the server and the dialog lists it, Return connects to it. (A key given during the search is dropped: it
# was aimed at a list without servers.)
dialog=$(visible_window 'connection$')
[ -n "$dialog" ] || { echo "check-busy-window: the server dialog did not appear" >&2; exit 1; }
for _ in $(seq 1 60); do
  [ -n "$(shown_busy_window)" ] && break
  sleep 0.05
done
for _ in $(seq 1 600); do
  [ -z "$(shown_busy_window)" ] && break
  sleep 0.1
done
[ -z "$(shown_busy_window)" ] || { echo "check-busy-window: the server dialog's search did not end within 60 s" >&2; exit 1; }
sleep 1
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
sleep 0.3
xdotool key --clearmodifiers Return
# Waits up to the given seconds for the process to end; its exit code is in ended_with. False when it runs on.
ended_with=
wait_for_end() {
  for _ in $(seq 1 $(($2 * 10))); do
    if ! kill -0 "$1" 2>/dev/null; then
      ended_with=0
      wait "$1" || ended_with=$?
      return 0
    fi
    sleep 0.1
  done
  return 1
}
wait_for_end "$watch_pid" 180 ||
  { echo "check-busy-window: the update dialog did not come and go within 180 s" >&2; exit 1; }
uncovered=$ended_with
watch_pid=
cat "$root/uncovered.log"
if [ "$uncovered" != 0 ]; then
  echo "check-busy-window: the update dialog left its picture in the wizard ($out/uncovered-before.png," \
    "$out/uncovered-after.png)" >&2
  exit 1
fi
# At its end the set-up asks whether to start the program now: No.
question=$(another_window ' - Client Setup$' "$wizard" 300)
if [ -n "$question" ]; then
  sleep 0.5
  "$grab" "$out/closing-question.png" || true
  # The question takes no close action and keeps its size: it offers the window manager moving only (its
  # Motif hints: functions given, and of them only moving; decorations given: border and title), and the
  # manager offers no maximising. (openbox keeps its close and minimise boxes on every window with a title,
  # whatever the window offers.)
  hints=$(xprop -id "$question" _MOTIF_WM_HINTS)
  allowed=$(xprop -id "$question" _NET_WM_ALLOWED_ACTIONS)
  echo "closing question: $hints; $allowed"
  if ! grep -q '^_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x4, 0xa, ' <<<"$hints"; then
    echo "check-busy-window: the closing question offers the window manager more than moving it" >&2
    exit 1
  fi
  if grep -q -e '_NET_WM_ACTION_MAXIMIZE' -e '_NET_WM_ACTION_RESIZE' <<<"$allowed"; then
    echo "check-busy-window: the closing question can be maximised or resized" >&2
    exit 1
  fi
  # Like the wizard, its whole window (frame and all) lies in the middle of the screen.
  placed_in_middle "$question" 'the closing question' || exit 1
  xdotool windowactivate --sync "$question" >/dev/null 2>&1 || true
  sleep 0.3
  # The focus is on Yes: Tab takes it to No, and Space presses No.
  xdotool key --clearmodifiers Tab space
fi
wait_for_end "$setup_pid" 60 || { echo "check-busy-window: the set-up did not end within 60 s" >&2; exit 1; }
rc=$ended_with
setup_pid=
if [ "$rc" != 0 ]; then
  echo "check-busy-window: the set-up ended with exit code $rc" >&2
  cat "$root/setup.log" >&2
  exit 1
fi
# Qt says so when a thread other than main's touched it before the application existed: such a start takes
# no key, click or close box.
if grep -q 'was not created in the main() thread' "$root/setup.log"; then
  echo "check-busy-window: the set-up did not start Qt in its main thread:" >&2
  cat "$root/setup.log" >&2
  exit 1
fi
# Once more at 144 DPI (the program's own scale, QT_FONT_DPI) and in Russian: the wizard, and the box that
# says the set-up with administrator rights ended unexpectedly, which comes when that copy (the wizard's
# process) is killed, each lie in the middle of the screen with their frames; Escape closes the box, and the
# run ends as a failure.
QT_FONT_DPI=144 setsid "$setup" -Lang=3 -Path=DEFAULT >"$root/setup-144.log" 2>&1 &
setup_pid=$!
wizard=$(visible_window ' - Установка клиента$')
[ -n "$wizard" ] || { echo "check-busy-window: the wizard did not appear at 144 DPI" >&2; cat "$root/setup-144.log"; exit 1; }
sleep 0.5
placed_in_middle "$wizard" 'wizard at 144 DPI' || exit 1
elevated=$(pgrep -P "$setup_pid" | head -n 1) || true
[ -n "$elevated" ] || { echo "check-busy-window: no elevated copy shows the wizard" >&2; exit 1; }
kill -TERM "$elevated"
box=$(another_window ' - Установка клиента$' "$wizard" 100)
[ -n "$box" ] || { echo "check-busy-window: no box said that the elevated copy ended" >&2; exit 1; }
sleep 0.5
"$grab" "$out/ended-unexpectedly-144.png" || true
placed_in_middle "$box" 'the box of the ended copy at 144 DPI' || exit 1
xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
sleep 0.3
xdotool key --clearmodifiers Escape
wait_for_end "$setup_pid" 20 || { echo "check-busy-window: Escape did not close the box of the ended copy" >&2; exit 1; }
rc=$ended_with
setup_pid=
if [ "$rc" = 0 ]; then
  echo "check-busy-window: the set-up whose elevated copy was killed ended with exit code 0" >&2
  exit 1
fi
# And with a server named at a port nothing listens on, in Russian at 144 DPI: Start tries that server, the
# busy window says so, and the box that says the server cannot be reached comes alone: the busy window has
# gone before it, and nothing of it stands around the box or over the wizard's heading.
closed_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
QT_FONT_DPI=144 setsid "$setup" -Lang=3 "-Server=NOWHERE@127.0.0.1" "-Port=$closed_port" -Path=DEFAULT \
  >"$root/setup-closed.log" 2>&1 &
setup_pid=$!
wizard=$(visible_window ' - Установка клиента$')
[ -n "$wizard" ] || { echo "check-busy-window: the wizard did not appear for the closed port" >&2; cat "$root/setup-closed.log"; exit 1; }
sleep 0.5
xdotool windowactivate --sync "$wizard" >/dev/null 2>&1 || true
sleep 0.3
xdotool key --clearmodifiers Return
box=$(another_window ' - Установка клиента$' "$wizard" 200)
[ -n "$box" ] || { echo "check-busy-window: no box said that the server cannot be reached" >&2; cat "$root/setup-closed.log"; exit 1; }
sleep 0.5
"$grab" "$out/connect-failed-ru-144.png" || true
if [ -n "$(shown_busy_window)" ]; then
  echo "check-busy-window: the busy window stays on the screen with the box ($out/connect-failed-ru-144.png)" >&2
  exit 1
fi
echo "connect failure box $(xdotool getwindowname "$box"): alone on the screen with the wizard"
kill -- "-$setup_pid" 2>/dev/null || true
wait "$setup_pid" 2>/dev/null || true
setup_pid=
# And an install folder on a file system mounted read-only, in English, where this account may mount one: the
# one box says the folder cannot be made and names the read-only file system; Return ends the run, a failure.
read_only="$root/read-only"
mkdir -p "$read_only"
if mount -t tmpfs -o size=64k,ro tmpfs "$read_only" 2>/dev/null; then
  mounted=$read_only
  setsid "$setup" -Auto -Lang=2 "-Server=BUSY@127.0.0.1" "-Port=$port" "-Path=$read_only" \
    >"$root/setup-read-only.log" 2>&1 &
  setup_pid=$!
  wizard=$(visible_window ' - Client Setup$')
  [ -n "$wizard" ] || { echo "check-busy-window: the wizard did not appear for the read-only folder" >&2; exit 1; }
  box=$(another_window ' - Client Setup$' "$wizard" 300)
  [ -n "$box" ] || { echo "check-busy-window: no box said that the folder cannot be made" >&2; cat "$root/setup-read-only.log"; exit 1; }
  sleep 0.5
  "$grab" "$out/folder-read-only.png" || true
  xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
  sleep 0.3
  xdotool key --clearmodifiers Return
  wait_for_end "$setup_pid" 20 || { echo "check-busy-window: Return did not close the read-only folder's box" >&2; exit 1; }
  rc=$ended_with
  setup_pid=
  if [ "$rc" = 0 ]; then
    echo "check-busy-window: the set-up into a read-only folder ended with exit code 0" >&2
    exit 1
  fi
  echo "read-only folder: one box, then exit code $rc"
else
  echo "read-only folder: skipped, this account cannot mount a file system"
fi
echo "check-busy-window: the busy window is painted with its text during the search, and the wizard shows" \
  "itself again at once where the update dialog lay; it goes before a box comes"
