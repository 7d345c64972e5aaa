#!/usr/bin/env bash
# Runs every test of Lumeira on a fresh Debian 12 machine: sets everything up first
# (tools/setup.sh), then the native tests (CTest), the engine and page-logic tests
# (node --test), the Windows build's tests under Wine (tools/test-windows.sh), and ends with
# one line "N passed, N failed".
# Logs and pictures the tests make are left in artifacts/.
set -uo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

if ! bash tools/setup.sh; then
  echo "setup failed"
  echo "0 passed, 1 failed"
  exit 1
fi
mkdir -p artifacts
passed=0
failed=0

# The test configuration of the build (usage reports and the product's site on the loopback
# address, for end-to-end tests with stand-ins) must build too; the
# reports test runs its program.
if bash tools/build-test-config.sh >/dev/null; then
  passed=$((passed + 1))
else
  echo "the test configuration of the build failed"
  failed=$((failed + 1))
fi

# Native tests: CTest counts each GoogleTest case. The package test installs and removes
# the Debian package on this system, so it runs alone, after the others.
ctest_run() {  # <log> <ctest options...>
  local log=$1
  shift
  ctest --test-dir build --output-on-failure "$@" 2>&1 | tee "$log" | grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed'
  local summary total bad
  summary=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  if [ -n "$summary" ]; then
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
    bad=$(sed -E 's/.*tests passed, ([0-9]+) tests failed.*/\1/' <<<"$summary")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  else
    echo "ctest ran no test ($*)"
    failed=$((failed + 1))
  fi
}
ctest_run artifacts/ctest.log -j"$(nproc)" -LE package
ctest_run artifacts/ctest-package.log -L package

# Engine and page tests (the page tests drive Debian's Chromium through playwright-core).
mapfile -t node_tests < <(find tests/engine tests/pages tests/packaging -name '*.test.js' 2>/dev/null | sort)
if [ ${#node_tests[@]} -gt 0 ]; then
  node --test --test-reporter=spec --test-reporter-destination=stdout \
    --test-reporter=tap --test-reporter-destination=artifacts/node.tap "${node_tests[@]}"
  p=$(grep -E '^# pass [0-9]+' artifacts/node.tap | tail -n 1 | awk '{print $3}')
  f=$(grep -E '^# fail [0-9]+' artifacts/node.tap | tail -n 1 | awk '{print $3}')
  passed=$((passed + ${p:-0}))
  failed=$((failed + ${f:-1}))
fi

# The Windows build's tests under wine64 (tools/test-windows.sh). Without mingw-w64 or Wine
# it says what is missing and nothing is counted; any other end without its count line is a
# failure.
bash tools/test-windows.sh 2>&1 | tee artifacts/test-windows.log
windows_status=${PIPESTATUS[0]}
windows_counts=$(grep -E '^windows: [0-9]+ passed, [0-9]+ failed$' artifacts/test-windows.log | tail -n 1)
if [ -n "$windows_counts" ]; then
  passed=$((passed + $(sed -E 's/^windows: ([0-9]+) passed.*/\1/' <<<"$windows_counts")))
  failed=$((failed + $(sed -E 's/.* ([0-9]+) failed$/\1/' <<<"$windows_counts")))
elif [ "$windows_status" -ne 3 ]; then
  echo "the Windows tests ended without a count"
  failed=$((failed + 1))
fi

echo "${passed} passed, ${failed} failed"
[ "$failed" -eq 0 ]
