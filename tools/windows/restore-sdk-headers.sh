#!/usr/bin/env bash
# Restores the Windows SDK's C++ headers package named in tools/windows/windows-sdk-headers.csproj
# (about 820 MB) and copies the Windows Runtime headers whose interface identifiers the Windows
# layer declares itself into build-windows/windows-sdk/winrt, where the identifier test
# (tests/native/windows_runtime_test.cpp) reads them. The build itself never needs them.
# LUMEIRA_WINDOWS_SDK_PACKAGES names a packages folder to restore into (one that already holds
# the package restores without downloading), which is kept; otherwise the package is removed
# once its headers are copied. tools/test-windows.sh runs this before the tests.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=${LUMEIRA_WINDOWS_BUILD:-$top/build-windows}/windows-sdk
packages=${LUMEIRA_WINDOWS_SDK_PACKAGES:-$out/packages}
version=$(sed -nE 's/.*Include="Microsoft\.Windows\.SDK\.CPP" Version="([^"]+)".*/\1/p' \
  "$top/tools/windows/windows-sdk-headers.csproj")
headers="windows.ui.notifications.h windows.data.xml.dom.h windows.devices.geolocation.h"

if [ "$(cat "$out/version" 2>/dev/null)" = "$version" ]; then
  echo "restore-sdk-headers: Microsoft.Windows.SDK.CPP $version is already in $out/winrt"
  exit 0
fi
if ! command -v dotnet >/dev/null 2>&1; then
  echo "restore-sdk-headers: dotnet is missing: Microsoft.Windows.SDK.CPP $version is not restored"
  exit 2
fi
mkdir -p "$out/restore" "$out/winrt"
cp "$top/tools/windows/windows-sdk-headers.csproj" "$out/restore/"
if ! DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
    dotnet restore "$out/restore/windows-sdk-headers.csproj" --packages "$packages" >"$out/restore.log" 2>&1; then
  echo "restore-sdk-headers: Microsoft.Windows.SDK.CPP $version could not be restored (see $out/restore.log):"
  grep -E 'error' "$out/restore.log" | head -5
  exit 1
fi
winrt=$(find "$packages/microsoft.windows.sdk.cpp/$version/c/Include" -maxdepth 2 -type d -name winrt | head -1)
for header in $headers; do
  cp "$winrt/$header" "$out/winrt/"
done
echo "$version" >"$out/version"
# Only the three headers are kept: a package restored here for them goes again.
[ -n "${LUMEIRA_WINDOWS_SDK_PACKAGES:-}" ] || rm -rf "$packages"
echo "restore-sdk-headers: copied $headers into $out/winrt"
