#!/usr/bin/env bash
# Sets up, builds and runs Lumeira. Without a display it runs inside a virtual X server of its
# own (Xvfb), saves a screenshot to artifacts/run-screenshot.png once the sky is drawn and
# keeps running until interrupted: Ctrl-C or SIGTERM ends Lumeira the way Quit does, then the
# virtual X server.
#   LUMEIRA_SKIP_SETUP=1   run what is built, without setting up or building first
#   LUMEIRA_SCREENSHOT=F   save the screenshot to F instead
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
[ "${LUMEIRA_SKIP_SETUP:-0}" = 1 ] || bash tools/setup.sh

screenshot=${LUMEIRA_SCREENSHOT:-$top/artifacts/run-screenshot.png}
wait_seconds=60

# Lumeira's data folder, found as src/system/data_folder.cpp finds it.
if [[ ${XDG_DATA_HOME:-} == /* ]]; then
  data=$XDG_DATA_HOME/com.lumeira.app
elif [[ ${HOME:-} == /* ]]; then
  data=$HOME/.local/share/com.lumeira.app
else
  data=$(getent passwd "$(id -u)" | cut -d: -f6)/.local/share/com.lumeira.app
fi
log=$data/lumeira.log

tmp=$(mktemp -d "${TMPDIR:-/tmp}/lumeira-run.XXXXXX")
xvfb=""
app=""

# Ends a process this script started: SIGTERM, then SIGKILL if it is still there after 10 s.
end() {
  local pid=$1
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
}
# Lumeira first, so that it quits rather than lose its display.
stop() {
  trap - INT TERM HUP
  if [ -n "$app" ] && kill -0 "$app" 2>/dev/null; then
    end "$app"
    local code=0
    wait "$app" 2>/dev/null || code=$?
    echo "run: Lumeira ended (exit code $code)"
  fi
  if [ -n "$xvfb" ]; then
    end "$xvfb"
    wait "$xvfb" 2>/dev/null || true
    [ -z "${DISPLAY:-}" ] || echo "run: the virtual display $DISPLAY is closed"
  fi
  rm -rf "$tmp"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# The log's lines written since this start (its time stamps are whole seconds).
recent_log() {
  [ -f "$log" ] && awk -v since="$started" '$1 >= since' "$log" || true
}
show_recent_log() {
  echo "run: the last lines of $log since this start:"
  recent_log | tail -n 10 | grep . || echo "(none)"
}
# Whether such a line matches the regular expression $1 (awk's).
logged() {
  [ -f "$log" ] && awk -v since="$started" -v re="$1" \
    '$1 >= since && $0 ~ re { found = 1 } END { exit !found }' "$log"
}

# The screen into $screenshot. The page reports its picture painted a moment before the
# picture reaches the X server, so pictures are taken until one shows more than one colour
# (the windows' plain background), for up to about 10 s.
shoot() {
  for _ in $(seq 20); do
    import -window root "$screenshot" || return 1
    [ "$(identify -format '%k' "$screenshot")" -gt 1 ] && return 0
    sleep 0.2
  done
  echo "run: the screen still shows one plain colour"
}

own_display=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  own_display=1
  # Xvfb takes the first free display number and writes it once it accepts clients. In a
  # session of its own, a Ctrl-C in this terminal does not reach it: it must outlive Lumeira.
  setsid Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp -noreset \
    3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    [ -s "$tmp/display" ] || ! kill -0 "$xvfb" 2>/dev/null && break
    sleep 0.1
  done
  if [ ! -s "$tmp/display" ]; then
    echo "run: the virtual X server (Xvfb) did not start:"
    tail -n 20 "$tmp/xvfb.log"
    exit 1
  fi
  export DISPLAY=":$(head -n1 "$tmp/display")"
fi

started=$(date +%s)
./build/lumeira "$@" &
app=$!

# Wait for the first screen's sky to be painted, for Lumeira to end, or for the time to run out.
outcome=timeout
for _ in $(seq $((wait_seconds * 10))); do
  if logged ' sky 0 drawn: '; then outcome=drawn; break; fi
  if logged ' sky 0 not drawn: '; then outcome=failed; break; fi
  if ! kill -0 "$app" 2>/dev/null; then outcome=ended; break; fi
  sleep 0.1
done

case $outcome in
  ended)
    code=0
    wait "$app" || code=$?
    app=""
    if [ "$code" -eq 0 ] && ! logged ' Lumeira [0-9.]+ starting$'; then
      echo "run: Lumeira is already running for this user; this launch handed over to it and ended."
      echo "run: nothing new runs here. To start afresh, quit the running Lumeira first (pkill -x lumeira)."
      exit 0
    fi
    echo "run: Lumeira ended with exit code $code before its sky was drawn."
    show_recent_log
    exit $((code == 0 ? 1 : code))
    ;;
  failed | timeout)
    if [ "$outcome" = failed ]; then
      echo "run: Lumeira could not draw its sky: $(recent_log | grep ' sky 0 not drawn: ' | tail -n1 | cut -d' ' -f2-)"
    else
      echo "run: the sky was not drawn within ${wait_seconds} s."
      show_recent_log
    fi
    # On a display of the user's own Lumeira stays, to be looked at; a virtual one shows nobody.
    [ "$own_display" -eq 1 ] && exit 1
    ;;
  drawn)
    if [ "$own_display" -eq 1 ]; then
      mkdir -p "$(dirname "$screenshot")"
      shoot || echo "run: the screenshot failed"
      echo "No display here: Lumeira runs on the virtual display $DISPLAY, its sky drawn."
      echo "Screenshot: $screenshot (press Ctrl-C to stop)"
    else
      echo "Lumeira runs on ${WAYLAND_DISPLAY:-$DISPLAY}, its sky drawn (press Ctrl-C to stop)."
    fi
    ;;
esac

# Until Lumeira ends. A signal to this script runs its trap straight from the wait, and the
# exit that follows stops Lumeira and the virtual X server.
code=0
wait "$app" || code=$?
app=""
echo "run: Lumeira ended (exit code $code)"
exit "$code"
