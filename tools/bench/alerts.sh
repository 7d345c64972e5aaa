#!/usr/bin/env bash
# The adhan's start after its prayer time (median and worst of 20 prayers) and the process's
# memory before and after the player is first loaded, through the whole application on a
# virtual X server of its own, with a notification daemon on a private bus and the sound
# going to a fakesink in real time.
# Run after a build: bash tools/bench/alerts.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
LUMEIRA_TEST_OWN_DISPLAY=1 "$top/build/tests/native/alerts_e2e_tests" \
  --gtest_filter='Alerts.DISABLED_Benchmark' --gtest_also_run_disabled_tests |
  grep -E '^(adhan|process)|FAILED'
