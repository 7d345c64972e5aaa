; Lumeira's per-user installer, made by tools/windows/make-installer.sh:
;   makensis -DVERSION=0.1.0 -DSTAGE=<staged files> -DOUTFILE=<setup.exe> lumeira.nsi
; It installs into %LOCALAPPDATA%\Programs\Lumeira without asking for administrator rights,
; makes the Start-menu shortcut that carries the application's identifier (without it
; Windows shows no notification from a program that has no package), and registers the
; lumeira: address that the notifications' buttons launch. Silent with /S; the uninstaller
; keeps the data folder unless asked (/REMOVEDATA when silent).

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user

!ifndef VERSION | STAGE | OUTFILE
  !error "VERSION, STAGE and OUTFILE must be defined (-DVERSION=... -DSTAGE=... -DOUTFILE=...)"
!endif
!ifdef COMPRESSOR
  SetCompressor /SOLID ${COMPRESSOR}
!else
  SetCompressor /SOLID lzma
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh

!define PRODUCT "Lumeira"
!define APP_ID "Lumeira.Desktop"
!define ADDRESS_KEY "Software\Classes\lumeira"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumeira"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
!define RUN_VALUE "Lumeira"
!define DATA_FOLDER "$LOCALAPPDATA\com.lumeira.app"
!define SHORTCUT "$SMPROGRAMS\Lumeira.lnk"
; The hidden window of a running Lumeira that hears the session's end; told the session ends
; for an application's update (ENDSESSION_CLOSEAPP), it quits as from its menu.
!define SESSION_CLASS "LumeiraSession"
!define ENDSESSION_CLOSEAPP 0x00000001
; The WebView2 Runtime's client in the updater's registry (a per-machine install of the
; Runtime writes it under WOW6432Node, a per-user one under the user's hive).
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_PAGE "https://developer.microsoft.com/microsoft-edge/webview2/"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Lumeira"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "LegalCopyright" "The Lumeira team"

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\lumeira.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Lumeira"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; A line in the details list and in install.log beside the program, which a silent run
; leaves as its only account.
!macro LOG text
  DetailPrint "${text}"
  Push "${text}"
  Call ${__LOG_PREFIX}WriteLog
!macroend
!define Log "!insertmacro LOG"

!macro SHARED_FUNCTIONS prefix
  Function ${prefix}WriteLog
    Exch $0
    Push $1
    CreateDirectory "$INSTDIR"
    ClearErrors
    FileOpen $1 "$INSTDIR\install.log" a
    ${IfNot} ${Errors}
      FileSeek $1 0 END
      FileWriteUTF16LE $1 "$0$\r$\n"
      FileClose $1
    ${EndIf}
    Pop $1
    Pop $0
  FunctionEnd

  ; Asks a running Lumeira to quit and waits until its program can be replaced: never two
  ; copies, and never a program file held by a running one. Gives up only when the user
  ; (or a silent run) says so.
  Function ${prefix}CloseRunning
    Push $0
    Push $1
    FindWindow $0 "${SESSION_CLASS}"
    ${If} $0 <> 0
      !define __LOG_PREFIX "${prefix}"
      ${Log} "Closing the running Lumeira"
      SendMessage $0 ${WM_QUERYENDSESSION} 0 ${ENDSESSION_CLOSEAPP} $1 /TIMEOUT=5000
      SendMessage $0 ${WM_ENDSESSION} 1 ${ENDSESSION_CLOSEAPP} $1 /TIMEOUT=15000
      StrCpy $1 0
      ${Do}
        Sleep 100
        IntOp $1 $1 + 1
        FindWindow $0 "${SESSION_CLASS}"
        ${If} $0 = 0
        ${OrIf} $1 >= 150
          ${Break}
        ${EndIf}
      ${Loop}
    ${EndIf}
    ; The window may go a moment before the process: the program file is free when it can
    ; be removed.
    StrCpy $1 0
    ${Do}
      ClearErrors
      Delete "$INSTDIR\lumeira.exe"
      ${IfNot} ${Errors}
        ${Break}
      ${EndIf}
      IntOp $1 $1 + 1
      ${If} $1 >= 50
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Lumeira is still running and cannot be replaced.$\r$\n$\r$\nQuit it from its icon's menu in the taskbar's corner, then choose Retry." /SD IDCANCEL IDRETRY retry
        ${Log} "Lumeira is still running from $INSTDIR: nothing was changed"
        SetErrorLevel 2
        Quit
        retry:
        StrCpy $1 0
      ${EndIf}
      Sleep 100
    ${Loop}
    !undef __LOG_PREFIX
    Pop $1
    Pop $0
  FunctionEnd
!macroend
!insertmacro SHARED_FUNCTIONS ""
!insertmacro SHARED_FUNCTIONS "un."

!define __LOG_PREFIX ""

; A WebView2 Runtime version as its updater writes it; empty and 0.0.0.0 mean none.
Function WebView2Version
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
FunctionEnd

Function CheckWebView2
  Call WebView2Version
  ${If} $0 != ""
    ${Log} "WebView2 Runtime $0 found"
    Return
  ${EndIf}
  ${Log} "The Microsoft Edge WebView2 Runtime is not installed: Lumeira will not start until it is (${WEBVIEW2_PAGE})"
  MessageBox MB_YESNO|MB_ICONINFORMATION "Lumeira draws its sky and its windows with the Microsoft Edge WebView2 Runtime, which is not on this computer yet.$\r$\n$\r$\nGet it free from Microsoft's WebView2 page ($\"Download the WebView2 Runtime$\", the Evergreen Bootstrapper):$\r$\n${WEBVIEW2_PAGE}$\r$\n$\r$\nOpen that page now?" /SD IDNO IDNO done
  ExecShell "open" "${WEBVIEW2_PAGE}"
  done:
FunctionEnd

; A copy installed elsewhere before (with /D=) is removed, keeping the data folder.
Function RemoveOtherCopy
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
  ${OrIf} $0 == "$INSTDIR"
    Return
  ${EndIf}
  ${IfNot} ${FileExists} "$0\uninstall.exe"
    Return
  ${EndIf}
  ${Log} "Removing the copy in $0"
  ExecWait '"$0\uninstall.exe" /S _?=$0' $1
  Delete "$0\uninstall.exe"
  RMDir "$0"
FunctionEnd

Section "Lumeira"
  Delete "$INSTDIR\install.log"
  Call CloseRunning
  ; Start at sign-in as the user left it, read before another copy's uninstaller clears it.
  ReadRegStr $R9 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  Call RemoveOtherCopy
  ${Log} "Installing Lumeira ${VERSION} into $INSTDIR"

  SetOutPath "$INSTDIR"
  SetOverwrite on
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcut with the identifier; a shortcut without it still starts the program.
  CreateDirectory "$SMPROGRAMS"
  nsExec::ExecToStack '"$INSTDIR\lumeira-shortcut.exe" write "${SHORTCUT}" "$INSTDIR\lumeira.exe" "${APP_ID}" "The sky on your desktop"'
  Pop $0
  Pop $1
  ${If} $0 != 0
    ${Log} "The shortcut with the identifier ${APP_ID} could not be made ($0): $1"
    CreateShortcut "${SHORTCUT}" "$INSTDIR\lumeira.exe"
  ${Else}
    ${Log} "Start-menu shortcut ${SHORTCUT} (${APP_ID})"
  ${EndIf}

  ; The lumeira: address: a notification's button launches the program with it, and the
  ; running copy takes it over.
  DeleteRegKey HKCU "${ADDRESS_KEY}"
  WriteRegStr HKCU "${ADDRESS_KEY}" "" "URL:Lumeira"
  WriteRegStr HKCU "${ADDRESS_KEY}" "URL Protocol" ""
  WriteRegStr HKCU "${ADDRESS_KEY}\DefaultIcon" "" '"$INSTDIR\lumeira.exe",0'
  WriteRegStr HKCU "${ADDRESS_KEY}\shell\open\command" "" '"$INSTDIR\lumeira.exe" "%1"'

  ; Start at sign-in stays as the user left it, pointing at this copy.
  ${If} $R9 != ""
    WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\lumeira.exe"'
  ${EndIf}

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Lumeira team"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\lumeira.exe",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  Call CheckWebView2
SectionEnd

!undef __LOG_PREFIX
!define __LOG_PREFIX "un."

Section "Uninstall"
  Call un.CloseRunning
  ${Log} "Removing Lumeira from $INSTDIR"

  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${ADDRESS_KEY}"
  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  DeleteRegValue HKCU "${APPROVED_KEY}" "${RUN_VALUE}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; The installed files by name, so that a folder chosen with /D= loses nothing of its own.
  Delete "$INSTDIR\lumeira.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\lumeira-shortcut.exe"
  RMDir /r "$INSTDIR\adhan"
  RMDir /r "$INSTDIR\licences"
  Delete "$INSTDIR\install.log"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  ; The user's settings, log and own sounds stay unless asked for.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVEDATA" $1
  ${IfNot} ${Errors}
    RMDir /r "${DATA_FOLDER}"
  ${ElseIfNot} ${Silent}
  ${AndIf} ${FileExists} "${DATA_FOLDER}\*.*"
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Also remove your Lumeira settings, log and own adhan sounds?$\r$\n$\r$\nThey are kept in ${DATA_FOLDER} for a later install." IDNO keep
    RMDir /r "${DATA_FOLDER}"
    keep:
  ${EndIf}
SectionEnd
