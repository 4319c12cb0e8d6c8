#!/usr/bin/env bash
# Makes again every picture in docs/ that a program makes, each with the program's dictionary loaded and
# in one language, as a person meets the window:
#   1. the tests that photograph a window they have brought into a state (BRAMLIND_SCREENSHOT_DIR),
#   2. the input dialog's kinds from ShowInputDialog on a virtual display (Xvfb) with a window manager
#      (openbox), keys pressed with xdotool, each photographed with GrabScreen --window,
#   3. the language chooser of ZeltClientSetup started without a language, on that display,
#   4. the demo (scripts/demo.sh): the update dialog at work,
#   5. the window-manager check (scripts/check-busy-window.sh): the busy window during a search, the question
#      at the end of a run, the box of an elevated copy that ended unexpectedly, the boxes of a server that
#      cannot be reached and (as root) of an install folder on a read-only file system.
# Run it again after a change to a window; docs/using.md lists each picture with the step that makes it.
#   BUILD_DIR=build bash scripts/doc-pictures.sh
# The build must be there (scripts/build.sh); the demo builds again with the build's own type. DOCS_DIR
# (default docs/) is where the pictures go; STEPS (default "tests dialogs demo check") names the steps to
# run: the tests (1), the dialogs on the virtual display (2 and 3), the demo (4), the check (5).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$top/build}
docs=${DOCS_DIR:-$top/docs}
grab=$build_dir/tools/GrabScreen/GrabScreen
dialog=$build_dir/tools/ShowInputDialog/ShowInputDialog
setup=$build_dir/src/ZeltClientSetup/ZeltClientSetup
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "doc-pictures: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
for program in "$grab" "$dialog" "$setup"; do
  [ -x "$program" ] || { echo "doc-pictures: $program is not built" >&2; exit 1; }
done
mkdir -p "$docs"
docs=$(cd "$docs" && pwd)

root=$(mktemp -d "${TMPDIR:-/tmp}/bramlind-pictures-XXXXXX")
export BRAMLIND_ROOT=$root
export SQLITE_TMPDIR=$root
export XDG_RUNTIME_DIR=$root/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
# A sanitizer build reports the leaks of the system's libraries that the tests also leave aside.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/tests/support/lsan.supp:print_suppressions=0}
xvfb_pid='' wm_pid='' shown_pid=''
cleanup() {
  [ -n "$shown_pid" ] && kill -- "-$shown_pid" 2>/dev/null
  for pid in $shown_pid $wm_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$root"
}
trap cleanup EXIT
steps=" ${STEPS:-tests dialogs demo check} "
step() { [[ "$steps" == *" $1 "* ]]; }
failed=0
made() {
  if [ -s "$docs/$1" ]; then echo "  $1"; else echo "doc-pictures: $1 was not made" >&2; failed=1; fi
}
# kept FOLDER FROM:TO...: puts each picture FROM.png a script left in FOLDER into docs/ as TO.png.
kept() {
  local folder=$1 pair
  shift
  for pair in "$@"; do
    rm -f "$docs/${pair#*:}.png"
    cp "$folder/${pair%%:*}.png" "$docs/${pair#*:}.png" 2>/dev/null || true
    made "${pair#*:}.png"
  done
}
# step_failed LOG WHAT: the end of the step's log and what failed.
step_failed() {
  tail -n 30 "$1" >&2
  echo "doc-pictures: $2 failed" >&2
  failed=1
}

if step tests; then
  echo "== pictures the tests take"
  tests_of() { find "$build_dir/tests" -type f -perm -u+x -name "$1" | head -n 1; }
  # test_pictures BINARY FILTER PICTURE...: runs the test binary's matching tests with the pictures going to
  # docs/, offscreen as the tests run.
  test_pictures() {
    local binary filter=$2
    binary=$(tests_of "$1")
    shift 2
    if [ -z "$binary" ]; then
      echo "doc-pictures: the test program $1 is not built" >&2
      failed=1
      return
    fi
    for picture in "$@"; do rm -f "$docs/$picture"; done
    BRAMLIND_SCREENSHOT_DIR=$docs QT_QPA_PLATFORM=offscreen "$binary" --gtest_filter="$filter" \
      >"$root/test.log" 2>&1 || step_failed "$root/test.log" "$binary --gtest_filter=$filter"
    for picture in "$@"; do made "$picture"; done
  }
  test_pictures test_ServerConfig 'ServerConfigDialog.ChoosesAFoundServer' server-dialog.png \
    server-dialog-connection.png
  test_pictures test_ServerConfig 'ServerConfigDialog.TheHelpShowsALongProgramFolderOnOneLine' \
    server-dialog-help.png server-dialog-help-144dpi.png
  test_pictures test_ZeltClientSetup 'Wizard.RowIconsFollowTheStateAndButtonsWaitForTheImageModule' wizard.png
  test_pictures test_ZeltClientSetup 'ClientUpdateLayout.BarsAtHalfway' client-update.png
  test_pictures test_Forms 'MessagingFormRecipients.RowsInTheSkin' messaging-form.png
  test_pictures test_Forms 'BusyWindow.Screenshot' busy-window.png
  # The wizard's picture again at Qt's scales 1, 1.5 and 2 (the window is grabbed at the screen's density).
  # The test's own pixel checks read its pictures at scale 1, so at the other scales only the picture counts.
  wizard_test=$(tests_of test_ZeltClientSetup)
  for scale in 1 1.5 2; do
    mkdir -p "$root/scale-$scale"
    BRAMLIND_SCREENSHOT_DIR=$root/scale-$scale QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM=offscreen "$wizard_test" \
      --gtest_filter='Wizard.RowIconsFollowTheStateAndButtonsWaitForTheImageModule' >"$root/test.log" 2>&1 ||
      [ "$scale" != 1 ] || step_failed "$root/test.log" "the wizard's picture at scale $scale"
    kept "$root/scale-$scale" "wizard:wizard-scale-${scale}x"
  done
fi

if step dialogs; then
  # A display of our own with a window manager: never :0 or :99, which others may use.
  for n in $(seq 171 210); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    sleep 1
    if kill -0 "$xvfb_pid" 2>/dev/null; then export DISPLAY=":$n"; break; fi
    xvfb_pid=
  done
  [ -n "$xvfb_pid" ] || { echo "doc-pictures: no free display for Xvfb" >&2; exit 1; }
  openbox >/dev/null 2>&1 &
  wm_pid=$!
  sleep 1

  # shellcheck source=visible-window.sh
  . "$top/scripts/visible-window.sh"
  # photograph PICTURE TITLE DPI KEYS COMMAND...: starts the command on the display at that resolution,
  # waits for its window (the one whose title ends in TITLE), presses the keys (xdotool key names, "" for
  # none; "rightclick:X:Y" clicks the right mouse button at X,Y of the window) and photographs the window
  # with what lies over it; then ends the command.
  photograph() {
    local picture=$1 title=$2 dpi=$3 keys=$4 window key x y
    shift 4
    rm -f "$docs/$picture"
    QT_QPA_PLATFORM=xcb QT_FONT_DPI=$dpi setsid "$@" >"$root/shown.log" 2>&1 &
    shown_pid=$!
    window=$(visible_window "$title\$")
    if [ -n "$window" ]; then
      xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window" || true
      sleep 1
      for key in $keys; do
        case $key in
          rightclick:*:*)
            IFS=: read -r _ x y <<<"$key"
            xdotool mousemove --window "$window" "$x" "$y" click 3
            ;;
          *) xdotool key "$key" ;;
        esac
        sleep 0.2
      done
      sleep 1
      "$grab" --window "$docs/$picture" "$title" 5000 || true
    fi
    kill -- "-$shown_pid" 2>/dev/null || true
    wait "$shown_pid" 2>/dev/null || true
    shown_pid=
    made "$picture"
  }

  echo "== the input dialog (ShowInputDialog)"
  input_dialog() {
    local picture=$1 kind=$2 language=$3 dpi=$4 keys=$5
    photograph "$picture" Bramlind "$dpi" "$keys" "$dialog" "$kind" "-Lang=$language"
  }
  input_dialog input-dialog-text.png text 2 96 ""
  input_dialog input-dialog-login.png login 2 96 ""
  input_dialog input-dialog-number.png number 2 96 ""
  input_dialog input-dialog-list.png list 2 96 ""
  input_dialog input-dialog-list-144dpi.png list 2 144 ""
  input_dialog input-dialog-memo.png memo 2 96 ""
  input_dialog input-dialog-choice-ru-144dpi.png choice 3 144 "End"
  input_dialog input-dialog-colour.png colour 1 96 ""
  input_dialog input-dialog-colour-en-144dpi.png colour 2 144 ""
  input_dialog input-dialog-date-calendar.png date 1 96 "ctrl+Down"
  input_dialog input-dialog-date-ru.png date 3 96 "ctrl+Down"
  input_dialog memo-context-menu.png memo 1 96 "ctrl+a rightclick:120:120"

  echo "== the language chooser (ZeltClientSetup without a language)"
  photograph language-chooser.png 'Bramlind³™' 96 "" "$setup" -Path=DEFAULT
  kill "$wm_pid" "$xvfb_pid" 2>/dev/null || true
  wait "$wm_pid" "$xvfb_pid" 2>/dev/null || true
  wm_pid='' xvfb_pid=''
  unset DISPLAY
fi

if step demo; then
  echo "== the demo (scripts/demo.sh)"
  # The demo builds first: with the build's own type and unity setting, so that it builds nothing new. It
  # runs on a virtual display of its own.
  cache=$build_dir/CMakeCache.txt
  build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache")
  unity=$(sed -n 's/^BRAMLIND_UNITY:[A-Z]*=//p' "$cache")
  rm -f "$build_dir/demo/update-dialog.png"
  if env -u DISPLAY -u WAYLAND_DISPLAY BUILD_DIR="$build_dir" BUILD_TYPE="${build_type:-RelWithDebInfo}" \
    BRAMLIND_UNITY="${unity:-OFF}" bash "$top/scripts/demo.sh" >"$root/demo.log" 2>&1; then
    kept "$build_dir/demo" update-dialog:update-dialog
  else
    step_failed "$root/demo.log" "the demo"
  fi
fi

if step check; then
  echo "== the window-manager check (scripts/check-busy-window.sh)"
  out=$root/busy-window
  if BUILD_DIR="$build_dir" OUT_DIR="$out" bash "$top/scripts/check-busy-window.sh" >"$root/busy.log" 2>&1; then
    kept "$out" screen:busy-window-search closing-question:closing-question-openbox \
      ended-unexpectedly-144:ended-unexpectedly-ru-144dpi-openbox connect-failed-ru-144:connect-failed-ru-144dpi-openbox
    # Made only where the account may mount a file system read-only (root).
    if [ -s "$out/folder-read-only.png" ]; then kept "$out" folder-read-only:folder-read-only; fi
  else
    step_failed "$root/busy.log" "the window-manager check"
  fi
fi

[ "$failed" = 0 ] || { echo "doc-pictures: not every picture was made" >&2; exit 1; }
echo "Every picture was made in $docs; look at each before committing it."
