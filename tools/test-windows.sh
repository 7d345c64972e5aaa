#!/usr/bin/env bash
# The Windows part of the tests (run by tools/test.sh after the Linux ones, or alone):
# cross-builds the Windows build (tools/build-windows.sh), runs its tests under wine64
# through CTest, then the installer's (tools/windows/test-installer.sh). Ends with one line
# "windows: N passed, N failed", a failed build counting as one failure. Without mingw-w64 or Wine it says what is missing, runs nothing, prints no
# count and exits 3. Without the WebView2 SDK (no dotnet, or the package not restored) the
# build says so and the rest runs.
set -uo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
out=${LUMEIRA_WINDOWS_BUILD:-$top/build-windows}
mkdir -p artifacts

missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing+=("x86_64-w64-mingw32-g++-posix (Debian's g++-mingw-w64-x86-64-posix)")
[ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null 2>&1 || missing+=("wine64 (Debian's wine64)")
if [ ${#missing[@]} -gt 0 ]; then
  echo "windows tests not run: missing ${missing[*]}"
  exit 3
fi

if ! bash tools/build-windows.sh; then
  echo "windows: the build failed"
  echo "windows: 0 passed, 1 failed"
  exit 1
fi
[ -f "$out/webview2/include/WebView2.h" ] ||
  echo "windows: the WebView2 SDK is missing from $out/webview2: its check is not built or run"

# The Windows SDK's headers, against which a test checks the interface identifiers the
# layer declares itself (restored once; the test skips and says so without them).
bash tools/windows/restore-sdk-headers.sh | tail -n 2

log=artifacts/ctest-windows.log
# Wine makes windows only on an X server (its null driver does not load here), and its system
# tray lives there too: without a display the tests get an Xvfb of their own.
run_ctest=(ctest --test-dir "$out" -j2 --output-on-failure)
if [ -z "${DISPLAY:-}" ]; then
  run_ctest=(xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "${run_ctest[@]}")
fi
"${run_ctest[@]}" 2>&1 | tee "$log" |
  grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed|^ +Start +[0-9]+: '
summary=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
if [ -z "$summary" ]; then
  echo "windows: ctest ran no test"
  echo "windows: 0 passed, 1 failed"
  exit 1
fi
total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
bad=$(sed -E 's/.*tests passed, ([0-9]+) tests failed.*/\1/' <<<"$summary")

# The installer, silently installed, opened, installed again and removed under Wine (about a
# minute and a half): one test more, skipped without nsis.
LUMEIRA_SKIP_BUILD=1 bash tools/windows/test-installer.sh 2>&1 | tail -n 3
case ${PIPESTATUS[0]} in
  0) total=$((total + 1)) ;;
  3) ;;
  *) total=$((total + 1)) bad=$((bad + 1)) ;;
esac
echo "windows: $((total - bad)) passed, ${bad} failed"
[ "$bad" -eq 0 ]
