# Runs lumeira.exe under Wine, which has no WebView2 runtime, with data folders of its own,
# and checks its one line on standard error, its exit code and its crash record: the test
# lumeira_start_without_webview2 of ../host.cmake. (Kept out of the folder whose *.cmake files
# the build includes.)
#   cmake -DPROGRAM=... -DWINE64=... -DWINE_PREFIX=... -DFOLDER=... -P start_without_webview2.cmake
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER}/local ${FOLDER}/roaming)
# Wine's Z: drive is the root of the Unix file system.
string(REPLACE "/" "\\" local "Z:${FOLDER}/local")
string(REPLACE "/" "\\" roaming "Z:${FOLDER}/roaming")
# The data folder is the known folder LocalAppData of Wine's user, whatever the environment
# says.
file(GLOB data_folders ${WINE_PREFIX}/drive_c/users/*/AppData/Local/com.lumeira.app)
function(expect_failed_start program expected)
  foreach(folder IN LISTS data_folders)
    file(REMOVE ${folder}/crash.json)
  endforeach()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${WINE_PREFIX} "WINEDLLOVERRIDES=mscoree,mshtml="
            WINEDEBUG=-all LOCALAPPDATA=${local} APPDATA=${roaming}
            ${WINE64} ${program}
    RESULT_VARIABLE code
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    TIMEOUT 60)
  message(STATUS "${program}\nexit code: ${code}\nstandard error: ${err}\nstandard output: ${out}")
  if(NOT err MATCHES "^Lumeira could not start: ${expected}\n$")
    message(FATAL_ERROR "standard error is not the one start-up failure line")
  endif()
  if(NOT code EQUAL 1)
    message(FATAL_ERROR "exit code ${code}, not 1")
  endif()
  file(GLOB records ${WINE_PREFIX}/drive_c/users/*/AppData/Local/com.lumeira.app/crash.json)
  if(NOT records)
    message(FATAL_ERROR "no crash.json in Wine's LocalAppData\\com.lumeira.app")
  endif()
  list(GET records 0 record)
  file(READ ${record} crash)
  message(STATUS "crash record: ${crash}")
  if(NOT crash MATCHES "^{\"message\":\"Lumeira could not start: ${expected}\",\"location\":\"src/main.cpp:[0-9]+\",\"app_version\":\"[0-9.]+\"}$")
    message(FATAL_ERROR "the crash record is not the start-up failure's")
  endif()
endfunction()

# Beside its loader: the loader finds no runtime.
expect_failed_start(${PROGRAM} "CreateCoreWebView2EnvironmentWithOptions failed: no WebView2 runtime is installed: [^\n]+ \\(0x80070002\\)")
# Without its loader: the program still starts, and says what is missing.
file(COPY ${PROGRAM} DESTINATION ${FOLDER}/alone)
get_filename_component(name ${PROGRAM} NAME)
expect_failed_start(${FOLDER}/alone/${name} "WebView2Loader.dll cannot be loaded from beside the program \\([^\n]*alone[^\n]*\\): [^\n]+")
