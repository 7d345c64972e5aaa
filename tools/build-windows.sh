#!/usr/bin/env bash
# The Windows build of the same tree, cross-built with mingw-w64 into build-windows/: the
# portable core and its GoogleTest suites (run under wine64 by tools/test-windows.sh), the
# WebView2 SDK restored and copied in, and lumeira.exe with WebView2Loader.dll beside it.
# Needs Debian's g++-mingw-w64-x86-64-posix, cmake, node and npm, and rsvg-convert
# (librsvg2-bin) for the tray's icons (tools/setup.sh installs them all); without dotnet, or
# when the SDK cannot be restored, the rest (but lumeira.exe) still builds and the script says
# what is missing.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
out=${LUMEIRA_WINDOWS_BUILD:-$top/build-windows}
mkdir -p "$out"

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
  echo "build-windows: x86_64-w64-mingw32-g++-posix is missing (Debian's g++-mingw-w64-x86-64-posix)"
  exit 2
fi

# The served tree's npm packages (the pages' libraries and fonts), as tools/setup.sh installs
# them: the build packs them into lumeira.exe.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "build-windows: node and npm are missing (tools/setup.sh installs them)"
  exit 2
fi
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
fi

# The WebView2 SDK: the package named in tools/windows/webview2-sdk.csproj, restored into
# build-windows/webview2/packages; its headers, the x64 loader (WebView2Loader.dll and its
# import library) and the licence are copied beside. The DLL goes beside the executables too:
# mingw cannot link the SDK's static loader, which is built against the MSVC runtime.
sdk=$out/webview2
fetch_sdk() {
  local version package
  version=$(sed -nE 's/.*Include="Microsoft\.Web\.WebView2" Version="([^"]+)".*/\1/p' tools/windows/webview2-sdk.csproj)
  if [ -f "$sdk/include/WebView2.h" ] && [ "$(cat "$sdk/version" 2>/dev/null)" = "$version" ]; then
    return 0
  fi
  if ! command -v dotnet >/dev/null 2>&1; then
    echo "build-windows: dotnet is missing: the WebView2 SDK (Microsoft.Web.WebView2 $version) is not restored"
    return 1
  fi
  rm -rf "$sdk/include" "$sdk/x64" "$sdk/version"
  mkdir -p "$sdk/restore"
  cp tools/windows/webview2-sdk.csproj "$sdk/restore/"
  if ! DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
      dotnet restore "$sdk/restore/webview2-sdk.csproj" --packages "$sdk/packages" >"$sdk/restore.log" 2>&1; then
    echo "build-windows: the NuGet package Microsoft.Web.WebView2 $version could not be restored (see $sdk/restore.log):"
    grep -E 'error' "$sdk/restore.log" | head -5
    return 1
  fi
  package=$sdk/packages/microsoft.web.webview2/$version
  mkdir -p "$sdk/include" "$sdk/x64"
  cp "$package/build/native/include/WebView2.h" "$sdk/include/"
  if [ -f "$package/build/native/include/WebView2EnvironmentOptions.h" ]; then
    cp "$package/build/native/include/WebView2EnvironmentOptions.h" "$sdk/include/"
  fi
  cp "$package/build/native/x64/WebView2Loader.dll" "$package/build/native/x64/WebView2Loader.dll.lib" "$sdk/x64/"
  cp "$package/LICENSE.txt" "$sdk/LICENSE.txt"
  echo "$version" >"$sdk/version"
}
if fetch_sdk; then
  cp "$sdk/x64/WebView2Loader.dll" "$out/"
else
  rm -f "$out/WebView2Loader.dll"
fi

# Configured each time (a second or two), so that an SDK restored since is taken in.
cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE="${LUMEIRA_BUILD_TYPE:-RelWithDebInfo}" >"$out/configure.log" 2>&1 || {
  cat "$out/configure.log"
  echo "build-windows: configuring failed"
  exit 1
}
if ! cmake --build "$out" -j2 >"$out/build.log" 2>&1; then
  grep -E 'error|Error' "$out/build.log" | head -40
  echo "build-windows: the build failed; the whole output is in $out/build.log"
  exit 1
fi
grep -E 'warning:' "$out/build.log" | head -20 || true
