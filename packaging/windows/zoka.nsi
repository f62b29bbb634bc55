; ZOKA's installer for 64-bit Windows (NSIS 3): installs for the current
; user alone, without administrator rights, into
; %LOCALAPPDATA%\Programs\ZOKA unless /D= names another folder.
;
; scripts/windows-package.sh builds it: it runs makensis -DVERSION=X.Y -DFILE_VERSION=X.Y.0.0 in a
; work folder that holds this script, zoka.ico, stage\ (the files laid out
; as they are installed) and the two lists it writes from stage\:
; install-files.nsh (SetOutPath and File lines) and uninstall-files.nsh
; (Delete and RMDir lines). Every path here is relative to that folder, so
; no path from outside ever reaches the script.
;
; Silent: zoka-setup.exe /S [/D=FOLDER]; uninstall.exe /S.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef VERSION | FILE_VERSION
  !error "makensis -DVERSION=X.Y -DFILE_VERSION=X.Y.0.0: the version of ZOKA is not given"
!endif

!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define PRODUCT "ZOKA"
!define PUBLISHER "The ZOKA developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ZOKA"
!define CLASSES "Software\Classes"
!define TAP_TYPE "EP128k Tape File"
!define SHORTCUT "$SMPROGRAMS\ZOKA.lnk"
; SHChangeNotify's SHCNE_ASSOCCHANGED: the shell reads file types again.
!define NOTIFY_ASSOCIATIONS "shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)"

Name "${PRODUCT} ${VERSION}"
OutFile "zoka-setup.exe"
Icon "zoka.ico"
UninstallIcon "zoka.ico"
InstallDir "$LOCALAPPDATA\Programs\ZOKA"
; A later install goes where the last one went, unless /D= says otherwise.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${FILE_VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright 2026 ${PUBLISHER}, MIT License"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "ZOKA"
  SetOutPath "$INSTDIR"
  !include "install-files.nsh"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "${SHORTCUT}" "$INSTDIR\zoka.exe" "" "$INSTDIR\zoka.exe" 0

  WriteRegStr HKCU "${CLASSES}\.tap" "" "tapfile"
  WriteRegStr HKCU "${CLASSES}\.tap" "Content Type" "${TAP_TYPE}"
  WriteRegStr HKCU "${CLASSES}\tapfile" "" "${TAP_TYPE}"
  WriteRegStr HKCU "${CLASSES}\tapfile\DefaultIcon" "" '"$INSTDIR\zoka.exe",2'
  WriteRegStr HKCU "${CLASSES}\tapfile\shell\open" "" "Open with ZOKA"
  WriteRegStr HKCU "${CLASSES}\tapfile\shell\open\command" "" '"$INSTDIR\zoka.exe" "%1"'
  System::Call "${NOTIFY_ASSOCIATIONS}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\zoka.exe",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Removes what the installer put into $INSTDIR, file by file, and the folder
; when nothing else is left in it. The shortcut, the uninstall entry and the
; .tap association go only while they still belong to this folder (a later
; install into another folder has taken them over). The settings under
; HKCU\Software\ZOKA and the user's tapes stay.
Section "Uninstall"
  !include "uninstall-files.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == "$INSTDIR"
    Delete "${SHORTCUT}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}

  ReadRegStr $0 HKCU "${CLASSES}\tapfile\shell\open\command" ""
  ${If} $0 == '"$INSTDIR\zoka.exe" "%1"'
    DeleteRegKey HKCU "${CLASSES}\tapfile"
    ; .tap may hold other programs' entries (OpenWithProgids): only ours go.
    ReadRegStr $0 HKCU "${CLASSES}\.tap" ""
    ${If} $0 == "tapfile"
      DeleteRegValue HKCU "${CLASSES}\.tap" ""
    ${EndIf}
    ReadRegStr $0 HKCU "${CLASSES}\.tap" "Content Type"
    ${If} $0 == "${TAP_TYPE}"
      DeleteRegValue HKCU "${CLASSES}\.tap" "Content Type"
    ${EndIf}
    DeleteRegKey /ifempty HKCU "${CLASSES}\.tap"
    System::Call "${NOTIFY_ASSOCIATIONS}"
  ${EndIf}
SectionEnd
