#!/usr/bin/env bash
# tools/run.sh without a display, twice at once for two users: each gets a virtual X server of
# its own with a Lumeira of its own, whose sky is drawn there and shows in its screenshot;
# SIGINT to one and SIGTERM to the other end each, its Lumeira quitting before its X server
# goes, and leave no X server behind; a second launch for a running user says it handed over.
# Usage: run_script_test.sh path/to/lumeira [artifacts folder]
# The script runs build/lumeira without building; another executable skips the test (77).
set -uo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
if [ "$(readlink -f "$1")" != "$(readlink -f "$top/build/lumeira")" ]; then
  echo "skipped: tools/run.sh runs $top/build/lumeira, not $1"
  exit 77
fi
artifacts=${2:-$top/artifacts}
mkdir -p "$artifacts"
work=$(mktemp -d /tmp/lumeira-run-test.XXXXXX)
runs=()

cleanup() {
  for p in "${runs[@]}"; do kill -TERM "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# Becomes tools/run.sh as user $1 without a display, its screenshot $2. Each user has data
# and runtime folders of their own, so that the second user's launch does not hand over to
# the first. SIGINT at its default as in a terminal: a script's background job would start
# with it ignored.
run_as() {
  local u="$work/user$1"
  exec env --default-signal=INT -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
    HOME="$u/home" XDG_DATA_HOME="$u/data" XDG_RUNTIME_DIR="$u/run" \
    XDG_CONFIG_HOME="$u/config" XDG_CACHE_HOME="$u/cache" NO_AT_BRIDGE=1 LC_ALL=C.UTF-8 \
    LUMEIRA_SKIP_SETUP=1 LUMEIRA_SCREENSHOT="$2" bash "$top/tools/run.sh"
}

for n in 1 2; do
  mkdir -p "$work/user$n/home" "$work/user$n/run" && chmod 700 "$work/user$n/run"
  run_as "$n" "$artifacts/run-script-$n.png" >"$work/user$n/out" 2>&1 &
  runs+=($!)
done

declare -A display xvfb app
for n in 1 2; do
  u="$work/user$n"
  run=${runs[n - 1]}
  if ! wait_for 900 grep -q '^Screenshot: ' "$u/out"; then
    fail "run $n did not report its screenshot: $(cat "$u/out")"
    continue
  fi
  display[$n]=$(sed -nE 's/^No display here: Lumeira runs on the virtual display (:[0-9]+), .*/\1/p' "$u/out")
  xvfb[$n]=$(pgrep -P "$run" -x Xvfb)
  app[$n]=$(pgrep -P "$run" -x lumeira)
  [ -n "${display[$n]}" ] && [ -n "${xvfb[$n]}" ] && [ -n "${app[$n]}" ] \
    || { fail "run $n: display '${display[$n]}', Xvfb '${xvfb[$n]}', Lumeira '${app[$n]}'"; continue; }
  tr '\0' '\n' <"/proc/${app[$n]}/environ" | grep -qx "DISPLAY=${display[$n]}" \
    && DISPLAY=${display[$n]} xdotool search --pid "${app[$n]}" >/dev/null \
    && pass "run $n: its Lumeira has its windows on ${display[$n]}" || fail "run $n: Lumeira is not on ${display[$n]}"
  grep -q ' sky 0 drawn: ' "$u/data/com.lumeira.app/lumeira.log" \
    && pass "run $n: the sky was drawn" || fail "run $n: no 'sky 0 drawn' in its log"
  [ "$(identify -format '%k' "$artifacts/run-script-$n.png" 2>/dev/null || echo 0)" -gt 1 ] \
    && pass "run $n: the screenshot shows a picture" || fail "run $n: the screenshot is missing or plain"
done
[ -n "${display[1]:-}" ] && [ "${display[1]:-}" != "${display[2]:-}" ] \
  && pass "two virtual displays: ${display[1]} and ${display[2]}" \
  || fail "the runs share or lack a display: '${display[1]:-}' '${display[2]:-}'"

# A second launch for a user whose Lumeira runs hands over to it and says so.
run_as 1 "$work/again.png" >"$work/again.out" 2>&1 &
again=$!
runs+=($again)
for _ in $(seq 600); do kill -0 "$again" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$again" 2>/dev/null; then
  fail "a second launch for the same user still runs after 60 s"
else
  wait "$again"; code=$?
  [ "$code" -eq 0 ] && grep -q "^run: Lumeira is already running for this user" "$work/again.out" \
    && grep -q "^run: the virtual display :[0-9]* is closed" "$work/again.out" && [ ! -e "$work/again.png" ] \
    && pass "a second launch for the same user says it handed over, exit 0" \
    || fail "second launch for the same user: exit $code, $(cat "$work/again.out")"
fi

kill -INT "${runs[0]}"
kill -TERM "${runs[1]}"
for n in 1 2; do
  u="$work/user$n"
  run=${runs[n - 1]}
  expected=$((n == 1 ? 130 : 143))
  for _ in $(seq 300); do kill -0 "$run" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$run" 2>/dev/null; then
    fail "run $n still runs 30 s after its signal"
    continue
  fi
  wait "$run"; code=$?
  [ "$code" -eq "$expected" ] && pass "run $n ends with $code on its signal" || fail "run $n ended with $code"
  grep -qx 'run: Lumeira ended (exit code 0)' "$u/out" \
    && ! grep -q ' display lost: ' "$u/data/com.lumeira.app/lumeira.log" \
    && pass "run $n: Lumeira quit before its X server went" || fail "run $n: $(tail -n 3 "$u/out")"
  [ -n "${display[$n]:-}" ] || continue
  ! kill -0 "${xvfb[$n]}" 2>/dev/null && ! kill -0 "${app[$n]}" 2>/dev/null \
    && [ ! -e "/tmp/.X11-unix/X${display[$n]#:}" ] \
    && pass "run $n: no Xvfb or Lumeira of its own is left" || fail "run $n left its Xvfb or Lumeira"
done

if [ "$failures" -gt 0 ]; then
  for n in 1 2; do
    echo "--- run $n"; cat "$work/user$n/out"
    echo "--- its log"; cat "$work/user$n/data/com.lumeira.app/lumeira.log" 2>/dev/null
  done
  exit 1
fi
echo "run script: all checks passed"
