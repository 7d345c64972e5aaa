#!/usr/bin/env bash
# The Windows installer's test under Wine (tests/native/windows/scripts/installer_test.py):
# builds the Windows build (unless LUMEIRA_SKIP_BUILD=1), makes an installer from
# packaging/windows/lumeira.nsi with a stand-in as lumeira.exe, and installs, opens the
# lumeira: address, installs again over a running copy and uninstalls, all silently, in a
# Wine prefix of its own (about 45 s). Ends with "installer: every check passed" or the
# failed checks; the whole output goes to artifacts/installer-test.log.
set -uo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$top"
out=${LUMEIRA_WINDOWS_BUILD:-$top/build-windows}
mkdir -p artifacts

wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
for tool in makensis python3 "$wine64" "$wineserver"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "installer test not run: $tool is missing (Debian's nsis, python3, wine64)"
    exit 3
  fi
done
if [ "${LUMEIRA_SKIP_BUILD:-0}" != 1 ]; then
  bash tools/build-windows.sh || exit 1
fi

log=artifacts/installer-test.log
run=(python3 tests/native/windows/scripts/installer_test.py --source "$top" --build "$out"
  --stand-in "$out/tests/native/installer_stand_in.exe" --wine64 "$wine64"
  --wineserver "$wineserver" --folder "$out/installer-test")
# The stand-in makes a window, and Wine makes windows only on an X server.
if [ -z "${DISPLAY:-}" ]; then
  run=(xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "${run[@]}")
fi
"${run[@]}" >"$log" 2>&1
code=$?
grep -E '^(FAILED|not checked)' "$log"
tail -n 1 "$log" | sed 's/^installer test:/installer:/'
exit $code
