#!/usr/bin/env bash
# The test configuration of the build: the program once more, in its own build folder, with
# its outside addresses on the loopback address where end-to-end tests run stand-ins: usage
# reports go to http://127.0.0.1:47811 under a test project key, and the product's site is
# http://127.0.0.1:47812 (the content security policy allows exactly these). Only the
# program is built, without tests or optimisation, to keep the cost of a second build low.
# The settings are given at every run, so a folder configured otherwise is set right.
#
#   bash tools/build-test-config.sh [build folder]      (default: build/test-config)
#
# Prints the program's path.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-$top/build/test-config}

# 48 characters: a three-letter prefix, an underscore and 44 letters and digits.
test_key=phc_lumeiraTestConfigurationKey00000000000000000

mkdir -p "$dir"
cmake -S "$top" -B "$dir" \
  -DCMAKE_BUILD_TYPE=Debug \
  -DBUILD_TESTING=OFF \
  -DLUMEIRA_CAPTURE_HOST=http://127.0.0.1:47811 \
  -DLUMEIRA_SITE=http://127.0.0.1:47812 \
  -DLUMEIRA_CAPTURE_KEY="$test_key" >"$dir/configure.log" 2>&1 \
  || { cat "$dir/configure.log" >&2; exit 1; }
if ! cmake --build "$dir" -j2 --target lumeira icon_pictures >"$dir/build.log" 2>&1; then
  grep -E 'error|Error' "$dir/build.log" | head -40 >&2
  echo "build-test-config: the build failed; the whole output is in $dir/build.log" >&2
  exit 1
fi
echo "$dir/lumeira"
