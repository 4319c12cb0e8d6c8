#!/usr/bin/env bash
# The README's first command: installs what is missing, builds, and sets up a workstation from the embedded
# ZeltDBServer, all inside a throw-away BRAMLIND_ROOT:
#   1. starts ZeltDBServer on a free port of 127.0.0.1 (discovery on 127.0.0.1 too),
#   2. fills its client file table from resources/demo-image and a few files of picture data made for the
#      run (large enough that the update dialog is seen at work),
#   3. runs ZeltClientSetup -Auto -Lang=2 -Server=DEMO@127.0.0.1 -Port=<port> -Path=DEFAULT
#      (without a display on a virtual one of Xvfb, where its windows are photographed while it runs),
#   4. shows the exit code, the installed files, the desktop entries, the registry values, the access lists,
#      the history line on the server, a picture of the wizard and one of the update dialog at work.
# KEEP_ROOT=1 keeps the root folder for a closer look.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
build_dir=${BUILD_DIR:-$top/build}
# The build's own output is long; it is shown only when the build fails.
build_log=$(mktemp "${TMPDIR:-/tmp}/bramlind-build-XXXXXX.log")
if ! BUILD_DIR=$build_dir "$top/scripts/build.sh" >"$build_log" 2>&1; then
  tail -n 40 "$build_log"
  echo "The build failed; the whole log is $build_log" >&2
  exit 1
fi
rm -f "$build_log"

root=$(mktemp -d "${TMPDIR:-/tmp}/bramlind-demo-XXXXXX")
export BRAMLIND_ROOT=$root
# The database's own temporary files (SQLite's) stay inside the throw-away root too.
export SQLITE_TMPDIR=$root
server_pid=
xvfb_pid=
wm_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  if [ "${KEEP_ROOT:-0}" = 1 ]; then echo "The demo root stays at $root"; else rm -rf "$root"; fi
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  if command -v Xvfb >/dev/null; then
    for n in $(seq 100 140); do
      [ -e "/tmp/.X$n-lock" ] && continue
      Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      sleep 1
      if kill -0 "$xvfb_pid" 2>/dev/null; then export DISPLAY=":$n" QT_QPA_PLATFORM=xcb; break; fi
      xvfb_pid=
    done
  fi
  # With a window manager, as a person sees the windows: framed, and each painted again where another one
  # went.
  if [ -n "$xvfb_pid" ] && command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    wm_pid=$!
    sleep 1
  fi
  [ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
fi

section() { printf '\n== %s\n' "$1"; }

# The user's desktop folder, as a graphical session would have made it; the set-up puts a link there.
mkdir -p "$root/home/$(id -un)/Desktop"

section "ZeltDBServer"
"$build_dir/server/ZeltDBServer/ZeltDBServer" --name DEMO --listen 127.0.0.1 --port 0 \
  --discovery-address 127.0.0.1 --discovery-port 0 >"$root/server.log" 2>&1 &
server_pid=$!
port=
for _ in $(seq 1 100); do
  port=$(sed -n 's/.*listening on TCP port \([0-9]*\).*/\1/p' "$root/server.log")
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "$port" ]; then
  cat "$root/server.log"
  echo "ZeltDBServer did not start" >&2
  exit 1
fi
cat "$root/server.log"

section "Client image from resources/demo-image"
# The program files alone unpack faster than a picture is taken; a few files of incompressible picture data
# keep the update dialog at work for a moment, so that it is photographed half-way.
image="$root/demo-image"
cp -r "$top/resources/demo-image" "$image"
for n in 1 2 3 4 5 6 7 8; do
  head -c 4000000 /dev/urandom >"$image/ZeltDemoPictures$n.dat"
done
"$build_dir/tools/BuildClientImage/BuildClientImage" --server "ZELTDB3-DEMO@127.0.0.1:$port" "$image"

section "ZeltClientSetup -Auto -Lang=2 -Server=DEMO@127.0.0.1 -Port=$port -Path=DEFAULT"
shots="$root/screenshots"
mkdir -p "$shots"
set +e
"$build_dir/src/ZeltClientSetup/ZeltClientSetup" -Auto -Lang=2 -Server=DEMO@127.0.0.1 -Port="$port" \
  -Path=DEFAULT &
setup_pid=$!
watch_pid=
if [ -n "$xvfb_pid" ]; then
  # Pictures of the set-up's own windows while it runs: the wizard and the update dialog.
  "$build_dir/tools/GrabScreen/GrabScreen" --watch "$shots" "wizard= - Client Setup" \
    "update= - Update workstation" 2>/dev/null &
  watch_pid=$!
fi
wait "$setup_pid"
rc=$?
if [ -n "$watch_pid" ]; then
  kill "$watch_pid" 2>/dev/null
  wait "$watch_pid" 2>/dev/null
fi
set -e
echo "exit code: $rc"

install_dir="$root/opt/Tarvenic Devices/Zelt3Client"
section "Installed files ($install_dir)"
ls -l "$install_dir" 2>/dev/null || echo "(none)"

section "Desktop entries"
find "$root" -name '*.desktop' 2>/dev/null | sed "s|^$root||" | sort
entry=$(find "$root" -name 'Bramlind*.desktop' 2>/dev/null | head -n 1)
[ -n "$entry" ] && { echo "--- ${entry#"$root"}"; cat "$entry"; }

section "Registry values (HKLM\\Software\\Tarvenic Devices\\Bramlind)"
key=$(find "$root/etc" -type d -path '*HKEY_LOCAL_MACHINE/Software/Tarvenic Devices/Bramlind' 2>/dev/null | head -n 1)
if [ -n "$key" ] && [ -f "$key/.values" ]; then
  echo "--- ${key#"$root"}/.values"
  cat "$key/.values"
else
  echo "(none)"
fi

section "Access lists"
if command -v getfacl >/dev/null; then
  getfacl -p "$install_dir" 2>/dev/null | sed "s|$root||" || true
  getfacl -p "$root/etc/VDDS_MMI.ini" 2>/dev/null | sed "s|$root||" || true
fi

section "Local settings (Zelt.ini)"
ini=$(find "$root/home" -name Zelt.ini 2>/dev/null | head -n 1)
[ -n "$ini" ] && { echo "--- ${ini#"$root"}"; cat "$ini"; }

section "History lines on the server"
if command -v sqlite3 >/dev/null; then
  sqlite3 "$root/var/lib/zeltdb3/SYS.db" 'SELECT * FROM ServerHistory ORDER BY rowid DESC LIMIT 5;' 2>/dev/null ||
    echo "(cannot read the server's data)"
fi

section "Screenshots"
mkdir -p "$build_dir/demo"
# The wizard as it was last seen alone, after the update dialog had gone (its end, every row ticked, shows
# only while the last steps finish, so the last picture may be from just before it); the update dialog
# half-way through its files.
wizard_shot=$(ls "$shots"/wizard-*.png 2>/dev/null | tail -n 1 || true)
update_shots=$(ls "$shots"/update-*.png 2>/dev/null || true)
if [ -n "$wizard_shot" ]; then
  cp "$wizard_shot" "$build_dir/demo/wizard.png"
  echo "$build_dir/demo/wizard.png (the wizard's last picture of $(ls "$shots"/wizard-*.png | wc -l))"
else
  echo "(no picture of the wizard)"
fi
if [ -n "$update_shots" ]; then
  # The first picture is the dialog before its first file; the middle one of the rest is half-way through.
  count=$(echo "$update_shots" | wc -l)
  middle=$(((count + 2) / 2))
  [ "$count" -ge 2 ] || middle=1
  cp "$(echo "$update_shots" | sed -n "${middle}p")" "$build_dir/demo/update-dialog.png"
  echo "$build_dir/demo/update-dialog.png (picture $middle of $count of the update dialog)"
else
  echo "(no picture of the update dialog)"
fi
exit "$rc"
