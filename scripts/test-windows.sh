#!/usr/bin/env bash
# Tests of the real listsync.exe under wine, each against the Linux program
# run on the same files with the same keys: listsync.out must be byte for
# byte the same, and so must the exit code and the error channel (paths
# aside, which differ in form). Keys come piped, from a file, typed into a
# pseudo-terminal (tmux, 80 by 25), where Ctrl+C is sent too, or typed into
# a real console window (wineconsole on a virtual X display, Xvfb, keys by
# xdotool), where the console must also be given back as it was found and
# the keys typed after the run must reach the next command whole. Its
# folders are made under $TMPDIR (/tmp when unset).
#
# Expects the cross build (listsync.exe, the console probe and the wine
# prefix in the build folder), the Linux program, wine, tmux, Xvfb and
# xdotool: scripts/build-windows.sh builds and installs them and then runs
# this script. Without Xvfb or xdotool the console window cases are skipped,
# with a line that says so.
# Usage: scripts/test-windows.sh [win32-build-dir] [linux-build-dir]
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=${1:-build-win32}
linux_dir=${2:-build}
exe=$root/$dir/listsync.exe
bin=$root/$linux_dir/listsync
for f in "$exe" "$bin"; do
  [ -f "$f" ] || { echo "test-windows: $f is missing (run scripts/build-windows.sh)" >&2; exit 1; }
done
export WINEDEBUG=-all
export WINEPREFIX=$root/$dir/wine
export WINEARCH=win32
[ -d "$WINEPREFIX/drive_c" ] ||
  { echo "test-windows: no wine prefix in $WINEPREFIX (run scripts/build-windows.sh)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/listsync-win-tests.XXXXXX")
sessions=()
xvfb_pid=""
cleanup() {
  for s in "${sessions[@]}"; do tmux kill-session -t "$s" 2>/dev/null; done
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
failures=()

# Two fresh copies of the example (or of another folder of BASE and
# list.lst), win/ and linux/, in the case's folder; the list edit (a sed
# expression, may be empty) is made in both.
prepare() {  # name list-edit [source-folder]
  local d=$work/$1 source=${3:-examples}
  mkdir -p "$d"
  for side in win linux; do
    mkdir "$d/$side"
    cp "$source"/BASE.inf "$source"/BASE.itm "$source"/BASE.grp "$source"/list.lst "$d/$side/"
    [ -z "$2" ] || sed -i "$2" "$d/$side/list.lst"
  done
}

# The error channel with its lines ending in LF (the Linux program ends them
# so, listsync.exe with CR LF, each as its system's tools expect), and the
# list's name in the closing words upper-cased (as Windows hands the names
# of the command line on).
lf_form() {  # file
  sed -E $'s/\r$//; s/(the list file )([^ ]+)( is unchanged)/\\1\\U\\2\\E\\3/' "$1"
}

# What wine itself prints when a process that talks to its server ends at
# once ("wine client error:...: sendmsg: ..."): no word of the program's.
wine_noise() { sed -E '/^wine client error:[0-9a-f]*: /d' "$1"; }

# The error channel with the run folder's path in one form on both sides
# ("<run>/" and forward slashes), the system's reason behind a path as
# "<reason>" (each system words it from its own message table) and, as
# Windows file names reach the file system upper-cased, in one letter case;
# its lines end with LF.
common_form() {  # file folder
  local folder=$2 win_folder
  win_folder=$(winepath -w "$2" 2>/dev/null)
  lf_form "$1" | sed -e "s|$folder/|<run>/|g" -e "s|${win_folder//\\/\\\\}\\\\|<run>/|g" |
    sed -E 's|(<run>/[^ :]*): .*|\1: <reason>|' | tr 'A-Z' 'a-z'
}

# Compares what the two programs left in the case's folder: exit code (and
# the one expected), listsync.out (or that neither wrote one), the error
# channel (exactly, or in common form when it names paths).
compare() {  # name expected-code paths(0/1)
  local d=$work/$1 why=()
  local wrc lrc
  wrc=$(cat "$d/win.rc" 2>/dev/null)
  lrc=$(cat "$d/linux.rc" 2>/dev/null)
  [ "$wrc" = "$2" ] || why+=("listsync.exe ended with exit code '${wrc}', not $2")
  [ "$lrc" = "$2" ] || why+=("the Linux program ended with exit code '${lrc}', not $2")
  if [ -f "$d/win/listsync.out" ] || [ -f "$d/linux/listsync.out" ]; then
    cmp -s "$d/win/listsync.out" "$d/linux/listsync.out" ||
      why+=("listsync.out differs: $(cmp "$d/win/listsync.out" "$d/linux/listsync.out" 2>&1)")
  fi
  if [ -f "$d/win.err" ]; then
    wine_noise "$d/win.err" >"$d/win.err.clean" && mv "$d/win.err.clean" "$d/win.err"
    if [ "$3" = 1 ]; then
      cmp -s <(common_form "$d/win.err" "$d/win") <(common_form "$d/linux.err" "$d/linux") ||
        why+=("the error channels differ")
    else
      cmp -s <(lf_form "$d/win.err") <(lf_form "$d/linux.err") || why+=("the error channels differ")
    fi
  fi
  # The checks of the case's own (the console window's), one line each.
  if [ -f "$d/checks" ]; then
    while IFS= read -r line; do why+=("$line"); done <"$d/checks"
  fi
  if [ ${#why[@]} -eq 0 ]; then
    passed=$((passed + 1))
    echo "ok    $1"
  else
    failed=$((failed + 1))
    failures+=("$1")
    echo "FAIL  $1"
    printf '      %s\n' "${why[@]}"
    for side in win linux; do
      [ -f "$d/$side.err" ] && { echo "      -- $side error channel:"; sed 's/^/      | /' "$d/$side.err"; }
    done
  fi
}

# ---- keys piped or from a file -----------------------------------------------------
# Neither program has a terminal here (setsid): the Linux one draws on its
# in-memory console, listsync.exe on wine's console without a window.
run_keys() {  # name how(pipe/file) keys args...
  local name=$1 how=$2 keys=$3
  shift 3
  local d=$work/$name
  printf "$keys" >"$d/keys"
  for side in win linux; do
    local cmd=("$bin")
    [ $side = win ] && cmd=(wine "$exe")
    if [ "$how" = pipe ]; then
      (cd "$d/$side" && printf "$keys" | timeout 300 setsid -w "${cmd[@]}" "$@" >/dev/null 2>"$d/$side.err"
       echo $? >"$d/$side.rc")
    else
      (cd "$d/$side" && timeout 300 setsid -w "${cmd[@]}" "$@" <"$d/keys" >/dev/null 2>"$d/$side.err"
       echo $? >"$d/$side.rc")
    fi
  done
}

# name | keys: pipe or file | keys (printf form) | list edit | arguments | exit code | paths
# | the folder of BASE and list.lst (empty: examples)
# The example's six questions: Screwdrivers, Drill, the new items 4 and 6,
# groups 200 and 300; the last key ends the final wait. The UTF-8 names of
# test/utf8-names: two list names kept (one cut at 70 characters inside its
# ideographs), a database name of 70 a umlaut in braces, Backspace over a
# two-byte character, Delete over a three-byte one, a typed a umlaut and
# euro sign (in UTF-8).
utf8_keys='332D\x1b[F\x7f\r1D\x1b[H\x1b[C\x1b[3~\r1D\x1b[F\xc3\xa4\xe2\x82\xac\r10'
keys_cases=(
  "example-piped|pipe|1313120||BASE list.lst|0|0"
  "example-from-a-file|file|1313120||BASE list.lst|0|0"
  "automatic-answers-all-fields|pipe|QQQQ0||--ALL BASE list.lst|0|0"
  "braces-and-joined-names|file|2424150||--grade BASE --Stamp list.lst|0|0"
  "editing-keys-sequences|pipe|L\\x1b[Fxy\\r3J\\x1b[H\\x1b[3~\\rQQQQ0||BASE list.lst|0|0"
  "piped-keys-run-out-in-the-dialog|pipe|13||BASE list.lst|1|0"
  "fatal-error-in-a-list-line|pipe|1313120|s/1-Jul-2007 12:00/1-Jux-2007 12:00/|BASE list.lst|1|1"
  "usage-error|pipe|||BASE|1|0"
  "missing-reference-file|pipe|1||NOBASE list.lst|1|1"
  "utf8-names-piped|pipe|$utf8_keys||BASE list.lst|0|0|test/utf8-names"
  "utf8-names-from-a-file|file|$utf8_keys||BASE list.lst|0|0|test/utf8-names"
)
# The cases run side by side (the runs mostly wait through their pauses),
# then each is compared.
for c in "${keys_cases[@]}"; do
  IFS='|' read -r name how keys edit args code paths source <<<"$c"
  prepare "$name" "$edit" "$source"
  # shellcheck disable=SC2086 # the arguments are words
  run_keys "$name" "$how" "$keys" $args &
done
wait
for c in "${keys_cases[@]}"; do
  IFS='|' read -r name how keys edit args code paths source <<<"$c"
  compare "$name" "$code" "$paths"
done

# ---- keys typed into a pseudo-terminal, and Ctrl+C ----------------------------------
# Both programs run in a tmux session of 80 by 25; each answer is typed once
# the run waits for it (the stages pause between questions).
start_in_tmux() {  # name side
  local d=$work/$1 s=lsw-$$-$2-$1 cmd
  cmd="'$bin'"
  # A tmux session does not take this shell's environment.
  [ "$2" = win ] && cmd="WINEDEBUG=-all WINEARCH=win32 WINEPREFIX='$WINEPREFIX' wine '$exe'"
  sessions+=("$s")
  tmux new-session -d -s "$s" -x 80 -y 25 \
    "cd '$d/$2' && $cmd BASE list.lst 2>'$d/$2.err'; echo \$? >'$d/$2.rc'; sleep 600"
}
# Waits until the screen, or the error channel's file when one is given,
# shows the text.
wait_for() {  # session text seconds [file]
  for _ in $(seq $(($3 * 10))); do
    if [ -n "${4:-}" ]; then
      grep -qF "$2" "$4" 2>/dev/null && return 0
    else
      tmux capture-pane -t "$1" -p | grep -qF "$2" && return 0
    fi
    sleep 0.1
  done
  echo "      the screen of $1 never showed: $2"
  tmux capture-pane -t "$1" -p | sed 's/^/      | /'
  return 1
}
wait_ended() {  # rc-file seconds
  for _ in $(seq $(($2 * 10))); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# One side of a case: types the keys (one each few seconds), then sends the
# last key each second until the run has ended (the exit path drops keys
# that come early), or sends Ctrl+C once the screen ("Choice:") or the error
# channel ("Press a key", the final wait) shows the text.
tmux_side() {  # name side keys ctrl-c-at (text, or empty)
  local name=$1 side=$2 keys=$3 at=$4
  local s=lsw-$$-$side-$name d=$work/$name i
  wait_for "$s" "Choice:" 60 || return
  for ((i = 0; i < ${#keys}; i++)); do
    sleep 3
    tmux send-keys -t "$s" "${keys:i:1}"
  done
  if [ -n "$at" ]; then
    local file=""
    [ "$at" = "Choice:" ] || file=$d/$side.err
    wait_for "$s" "$at" 60 "$file" && tmux send-keys -t "$s" C-c
    wait_ended "$d/$side.rc" 30
  else
    for i in $(seq 60); do
      wait_ended "$d/$side.rc" 1 && break
      tmux send-keys -t "$s" "${keys: -1}"
    done
  fi
  tmux kill-session -t "$s" 2>/dev/null
}

# name | keys | Ctrl+C at | exit code
tmux_cases=(
  "typed-keys-in-a-terminal|1313120||0"
  "ctrl-c-in-the-dialog||Choice:|130"
  "ctrl-c-at-the-final-key-wait|131312|Press a key|130"
)
for c in "${tmux_cases[@]}"; do
  IFS='|' read -r name keys at code <<<"$c"
  prepare "$name" ""
  for side in win linux; do
    start_in_tmux "$name" "$side"
    tmux_side "$name" "$side" "$keys" "$at" &
  done
done
wait
for c in "${tmux_cases[@]}"; do
  IFS='|' read -r name keys at code <<<"$c"
  # A terminal's error channel holds what the screen showed: not compared.
  rm -f "$work/$name/win.err" "$work/$name/linux.err"
  compare "$name" "$code" 0
done

# ---- keys typed into a real console window -----------------------------------------
# wineconsole runs a batch file in a window of a virtual X display: the
# console's buffer set to 80 by 150 cells (the probe), listsync.exe on the
# case's files, its exit code, the console read again, and then one line
# read from the console. xdotool types the answers once the run has begun
# (keys typed ahead wait for their question), and once listsync.out is in
# place (the run's work is done) the final key with the next command's line
# right behind it. The Linux program gets the same keys piped. Beside the
# comparison of the two: the buffer is 80 by 150 again, and the line reached
# the console whole (no key of it went to listsync.exe).
probe=$root/$dir/listsync_console_probe.exe
window_display=""
start_display() {
  local n
  for n in $(seq 99 -1 20); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || break
  done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && { window_display=":$n"; return 0; }
    sleep 0.1
  done
  return 1
}

# Types the steps into the focused window: "t:TEXT" types the text, "k:NAME"
# presses the key of that name.
type_steps() {  # steps...
  local step
  for step in "$@"; do
    case $step in
      t:*) DISPLAY=$window_display xdotool type --delay 80 "${step#t:}" 2>/dev/null ;;
      k:*) DISPLAY=$window_display xdotool key --delay 80 "${step#k:}" 2>/dev/null ;;
    esac
  done
}

window_case() {  # name source-folder linux-keys(printf form) steps...
  local name=$1 source=$2 linux_keys=$3
  shift 3
  local d=$work/$name w=$work/$name/win win_id="" i
  prepare "$name" "" "$source"
  cp "$exe" "$probe" "$w/"
  printf '@echo off\r\nlistsync_console_probe buffer 80 150\r\nlistsync_console_probe info > before.txt\r\nlistsync.exe BASE list.lst\r\necho %%ERRORLEVEL%%> win.code\r\nlistsync_console_probe info > after.txt\r\nset /p LINE=\r\necho [%%LINE%%]> line.txt\r\n' >"$w/run.bat"
  (cd "$w" && DISPLAY=$window_display wineconsole cmd /c run.bat >/dev/null 2>&1 &)
  for i in $(seq 300); do [ -e "$w/listsync.idx" ] && break; sleep 0.1; done
  win_id=$(DISPLAY=$window_display xdotool search --name 'cmd' 2>/dev/null | head -1)
  : >"$d/checks"
  if [ -z "$win_id" ] || [ ! -e "$w/listsync.idx" ]; then
    echo "the console window or the run did not come up" >>"$d/checks"
  else
    DISPLAY=$window_display xdotool windowfocus "$win_id" 2>/dev/null
    sleep 0.3
    type_steps "$@"
    for i in $(seq 300); do [ -e "$w/listsync.out" ] && break; sleep 0.1; done
    sleep 0.3
    type_steps "t:0echo ok" "k:Return"
    for i in $(seq 300); do [ -e "$w/line.txt" ] && break; sleep 0.1; done
  fi
  tr -d '\r ' 2>/dev/null <"$w/win.code" >"$d/win.rc"
  (cd "$d/linux" && printf "$linux_keys" | timeout 300 setsid -w "$bin" BASE list.lst >/dev/null 2>/dev/null
   echo $? >"$d/linux.rc")
  echo "      $name, the console before: $(cat "$w/before.txt" 2>/dev/null)"
  echo "      $name, the console after:  $(cat "$w/after.txt" 2>/dev/null)"
  grep -q '^buffer 80x150 ' "$w/before.txt" 2>/dev/null ||
    echo "the console's buffer could not be set to 80 by 150 before the run" >>"$d/checks"
  grep -q '^buffer 80x150 ' "$w/after.txt" 2>/dev/null ||
    echo "the console's buffer is not 80 by 150 again after the run" >>"$d/checks"
  [ "$(tr -d '\r' 2>/dev/null <"$w/line.txt")" = "[echo ok]" ] ||
    echo "the line typed after the run reached the console as '$(cat "$w/line.txt" 2>/dev/null)', not 'echo ok'" >>"$d/checks"
}

if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null ||
   ! command -v wineconsole >/dev/null; then
  echo "skip  the console window cases: Xvfb, xdotool or wineconsole is not installed" \
       "(scripts/setup.sh windows installs them)"
elif ! start_display; then
  echo "FAIL  the console window cases: the virtual X display did not start"
  failed=$((failed + 1))
else
  # The wine processes of the cases above know no display (wine's desktop
  # process among them): the window cases start this prefix's server anew.
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  window_case console-window-example examples 1313120 t:131312
  compare console-window-example 0 0
  window_case console-window-utf8-names test/utf8-names "$utf8_keys" \
    t:332 k:d k:End k:BackSpace k:Return t:1 k:d k:Home k:Right k:Delete k:Return t:1 \
    k:d k:End "t:ä€" k:Return t:1
  compare console-window-utf8-names 0 0
  # Nothing of this wine prefix runs any more but what a case left behind.
  wineserver -k 2>/dev/null
fi

echo "Windows program tests: $passed passed, $failed failed"
[ "$failed" = 0 ]
