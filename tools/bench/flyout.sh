#!/usr/bin/env bash
# The flyout from the tray icon's click to its page drawn and fitted (median and worst of 20
# openings, a fresh page each time), and the memory the open flyout adds to the whole process
# tree, through the whole application on a virtual X server of its own.
# Run after a build: bash tools/bench/flyout.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
LUMEIRA_TEST_OWN_DISPLAY=1 "$top/build/tests/native/alerts_e2e_tests" \
  --gtest_filter='Alerts.DISABLED_FlyoutBenchmark' --gtest_also_run_disabled_tests |
  grep -E '^(flyout|process)|FAILED'
