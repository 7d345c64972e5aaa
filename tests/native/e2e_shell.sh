#!/usr/bin/env bash
# The real application under a virtual X server with a window manager: it starts and shows
# the welcome window, which a person finishes by keyboard alone (the city saved, the
# autostart entry written, the flyout opened); a second launch with LUMEIRA:STOP/ reaches the first instance and
# ends; closing windows never ends the process; Quit and SIGTERM end it with code 0;
# without a display it fails with "Lumeira could not start", recorded as a crash; a pipe
# where settings.json belongs neither hangs the start nor keeps SIGTERM out; and when its
# X server goes away it ends with code 1 and says so in its log.
# Usage: e2e_shell.sh path/to/lumeira version [artifacts folder]
set -uo pipefail
app=$(readlink -f "$1")
version=$2  # the project's, as the build knows it
artifacts=${3:-artifacts}
mkdir -p "$artifacts"
work=$(mktemp -d /tmp/lumeira-e2e.XXXXXX)
pids=()

cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 100 test -s "$work/display" || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 50 wmctrl -m

# A user of our own: data, runtime folder (single instance), caches.
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_RUNTIME_DIR="$work/run"
export XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache"
export NO_AT_BRIDGE=1 LC_ALL=C.UTF-8
unset LUMEIRA_LANG DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
data="$XDG_DATA_HOME/com.lumeira.app"
log="$data/lumeira.log"

window_named() { xdotool search --onlyvisible --name "^$1\$" | head -n1; }
log_has() { grep -qF -- "$1" "$log"; }
instances() {  # processes of our program for this user's runtime folder
  local n=0
  for p in $(pgrep -x lumeira); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" && n=$((n + 1))
  done
  echo "$n"
}
press() {  # activates a window, clicks into its page's margin and presses keys
  local id=$1; shift
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || xdotool windowfocus --sync "$id"
  xdotool mousemove --window "$id" 6 6 click 1
  # A page's mouse and key events travel to its process in separate queues: while that
  # process is busy (the sky pages share it and paint at start), keys can overtake the click.
  sleep 1.5
  xdotool key --clearmodifiers "$@"
}
# Presses the keys $2 in window $1 until the command that follows succeeds, waiting 10 s after
# each of three tries: on a busy machine the keys sometimes reach the window before its page
# has the keyboard, and go nowhere.
press_until() {
  local id=$1 keys=$2
  shift 2
  for _ in 1 2 3; do
    press "$id" $keys
    wait_for 100 "$@" && return 0
  done
  return 1
}
ended() { ! kill -0 "$1"; }

# --- Run 1: welcome, a second launch, closing, SIGTERM --------------------------------
"$app" >"$work/run1.out" 2>&1 &
first=$!
pids+=($first)
wait_for 300 window_named Lumeira && pass "the welcome window opens on the first start" || fail "no welcome window"
log_has "Lumeira $version starting" && pass "start-up log line" || fail "no start-up line"
test -f "$data/settings.json" && grep -q '"installId": "[0-9a-f]\{32\}"' "$data/settings.json" \
  && pass "settings.json written with an install identifier" || fail "settings.json missing"
modes=$(stat -c %a "$data" "$data/webview" "$data/settings.json" "$log" | tr '\n' ' ')
[ "$modes" = "700 700 600 600 " ] && pass "the data folder and its files are the user's alone" \
  || fail "modes of the data folder, webview, settings.json, lumeira.log: $modes"

welcome=$(window_named Lumeira)
# The welcome window by keyboard alone: its search box has the focus; type a city, Enter
# chooses the first one found and moves to Continue, Enter again continues.
finish_welcome() {
  xdotool windowactivate --sync "$welcome" >/dev/null 2>&1 || xdotool windowfocus --sync "$welcome"
  # A busy page can still be drawing: the keys wait until it has had time to take them.
  sleep 2
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 60 Cairo
  sleep 0.7
  xdotool key --clearmodifiers Return
  sleep 0.7
  xdotool key --clearmodifiers Return
}
for _ in 1 2 3; do
  finish_welcome
  wait_for 100 grep -q '"onboarded": true' "$data/settings.json" && break
done
grep -q '"onboarded": true' "$data/settings.json" && grep -q '"cityId": 360630' "$data/settings.json" \
  && grep -q '"showPrayerTimes": true' "$data/settings.json" && grep -q '"markers": "prayerTimes"' "$data/settings.json" \
  && pass "Cairo, Enter, Enter in the welcome window saves the city, prayer times and onboarded" \
  || fail "the welcome window did not save: $(cat "$data/settings.json")"
autostart="$XDG_CONFIG_HOME/autostart/com.lumeira.app.desktop"
wait_for 50 test -f "$autostart" && grep -qF "Exec=$app" "$autostart" \
  && pass "Continue writes the autostart entry" || fail "no autostart entry after Continue"
# The welcome window closes and the flyout opens, which counts an opening. (Under heavy load
# a window manager slower than the flyout's focus check can close it again at once.)
wait_for 100 sh -c "grep -q '\"menuOpens\": [1-9]' '$data/settings.json'" \
  && ! xdotool search --onlyvisible --name '^Lumeira$' | while read -r w; do xdotool getwindowgeometry "$w"; done | grep -q 'Geometry: 720x' \
  && pass "the welcome window closes and the flyout opens" || fail "welcome still open or no flyout"
import -window root "$artifacts/e2e-after-welcome.png" 2>/dev/null || true

# A second launch hands its argument over and ends at once.
timeout 20 "$app" LUMEIRA:STOP/ >"$work/second.out" 2>&1
code=$?
[ "$code" -eq 0 ] && pass "the second launch exits 0" || fail "the second launch exited $code"
wait_for 50 log_has "adhan stopped from the notification" && pass "the first instance received LUMEIRA:STOP/" || fail "stop not received"
[ "$(instances)" -eq 1 ] && pass "one instance runs" || fail "$(instances) instances run"
[ "$(grep -c "Lumeira $version starting" "$log")" -eq 1 ] || fail "the second launch started a second application"
# An argument far past what a hand-over carries does not lose the stop beside it.
timeout 20 "$app" "$(head -c 70000 /dev/zero | tr '\0' x)" lumeira:stop >"$work/third.out" 2>&1
code=$?
[ "$code" -eq 0 ] && wait_for 50 sh -c "[ \$(grep -c 'adhan stopped from the notification' '$log') -eq 2 ]" \
  && log_has "second launch: 1 argument not handed over; only lumeira:stop and lumeira:open reach the running instance" \
  && pass "an oversized second launch still hands its stop over" || fail "oversized second launch: exit $code"

# Closing windows never ends the process.
for w in $(xdotool search --onlyvisible --name '^Lumeira$'); do wmctrl -i -c "$w"; done
wait_for 50 sh -c "! xdotool search --onlyvisible --name '^Lumeira\$' | grep -q ." || fail "the flyout did not close"
sleep 1
kill -0 "$first" 2>/dev/null && pass "closing its windows leaves the process running" || fail "closing a window ended the process"
kill -TERM "$first"
wait "$first"; code=$?
[ "$code" -eq 0 ] && pass "SIGTERM after the welcome quits with code 0" || fail "exit code $code"

# --- Run 2: a pipe in place of settings.json; with every window closed the process lives
# on; SIGTERM quits -------------------------------------------------------------------
# The session's runtime folder is missing too: the instance's socket goes elsewhere.
rm -f "$data/settings.json" && mkfifo "$data/settings.json"
export XDG_RUNTIME_DIR="$work/missing/run"
"$app" >"$work/run2.out" 2>&1 &
second=$!
pids+=($second)
wait_for 300 window_named Lumeira || fail "no welcome window on the second start"
log_has "single instance: no instance socket in $XDG_RUNTIME_DIR/com.lumeira.app: $XDG_RUNTIME_DIR does not exist" \
  || fail "the missing runtime folder was not said"
timeout 20 "$app" >"$work/run2-second.out" 2>&1; code=$?
[ "$code" -eq 0 ] && [ "$(instances)" -eq 1 ] \
  && pass "without a runtime folder a second launch still reaches the first" || fail "second launch: exit $code, $(instances) instances"
log_has "settings.json could not be read (it is not a regular file); the defaults are used; the file as it was is kept as $data/settings.json.unusable" \
  && [ -p "$data/settings.json.unusable" ] && [ -f "$data/settings.json" ] \
  && pass "a pipe as settings.json is set aside and said" || fail "the pipe was not set aside"
# The second launch opened the flyout beside the welcome window: close both.
for w in $(xdotool search --onlyvisible --name '^Lumeira$'); do wmctrl -i -c "$w"; done
wait_for 50 sh -c "! xdotool search --onlyvisible --name '^Lumeira\$' | grep -q ." || fail "the windows did not close"
sleep 2
kill -0 "$second" 2>/dev/null && pass "with no window left the process keeps running" || fail "the process ended with its last window"
kill -TERM "$second"
wait "$second"; code=$?
[ "$code" -eq 0 ] && pass "SIGTERM quits with code 0" || fail "SIGTERM exit code $code"

# --- Run 3: no display ---------------------------------------------------------------
export XDG_RUNTIME_DIR="$work/run3" XDG_DATA_HOME="$work/home/data3"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
env -u DISPLAY -u WAYLAND_DISPLAY "$app" >"$work/run3.out" 2>&1
code=$?
[ "$code" -ne 0 ] && grep -q "Lumeira could not start" "$work/run3.out" \
  && pass "without a display: \"Lumeira could not start\" and exit $code" || fail "no-display run: exit $code, $(cat "$work/run3.out")"
grep -q '"message":"Lumeira could not start' "$XDG_DATA_HOME/com.lumeira.app/crash.json" 2>/dev/null \
  && grep -q ' CRASH Lumeira could not start' "$XDG_DATA_HOME/com.lumeira.app/lumeira.log" \
  && pass "the failure is recorded as a crash" || fail "no crash record for the failed start"

# --- Run 4: the X server goes away ------------------------------------------------
export XDG_RUNTIME_DIR="$work/run4" XDG_DATA_HOME="$work/home/data4"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
log4="$XDG_DATA_HOME/com.lumeira.app/lumeira.log"
Xvfb -displayfd 4 -screen 0 1440x900x24 -nolisten tcp -noreset 4>"$work/display4" >"$work/xvfb4.log" 2>&1 &
doomed_xvfb=$!
pids+=($doomed_xvfb)
if wait_for 100 test -s "$work/display4"; then
  doomed=":$(head -n1 "$work/display4")"
  DISPLAY=$doomed "$app" >"$work/run4.out" 2>&1 &
  fourth=$!
  pids+=($fourth)
  wait_for 300 grep -qF "Lumeira $version starting" "$log4" \
    && (export DISPLAY=$doomed; wait_for 300 window_named Lumeira) || fail "the fourth run did not start"
  kill -TERM "$doomed_xvfb"
  for _ in $(seq 100); do kill -0 "$fourth" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$fourth" 2>/dev/null; then
    fail "still running 10 s after its X server went away"
  else
    wait "$fourth"; code=$?
    [ "$code" -eq 1 ] && pass "the X server going away ends the process with code 1" || fail "exit code $code after the X server went away"
  fi
  grep -qE "^[0-9]+ display lost: the connection to $doomed was closed\$" "$log4" \
    && pass "the log says the display was lost" || fail "no display-lost line: $(tail -3 "$log4" 2>/dev/null)"
else
  fail "the fourth Xvfb did not start"
fi

cp "$log" "$artifacts/e2e-lumeira.log" 2>/dev/null || true
if [ "$failures" -gt 0 ]; then
  echo "--- run 1 output"; tail -20 "$work/run1.out"
  echo "--- log"; cat "$log"
  exit 1
fi
echo "end-to-end: all checks passed"
