; The per-user installer of the window and the command line: no administrator rights, into the user's
; programs folder (%LOCALAPPDATA%\Programs\Tovaro), with db\, a Start-menu entry and an uninstaller
; registered for the user. /S installs (or, given to uninstall.exe, uninstalls) silently.
; Settings live in db\tvo.ini beside the program, which the window writes there: the installer ships
; none, so it never overwrites one, and the uninstaller keeps it unless the user ticks its removal.
;   makensis -INPUTCHARSET UTF8 -DSOURCE=DIR -DICON=FILE -DVERSION=X.Y.Z -DOUTFILE=FILE tovaro-setup.nsi
; SOURCE holds tovaro.exe, tovaro-cli.exe, db\ and licences\ (scripts/build-windows.sh's bin folder).
; A 64-bit installer for a 64-bit program (it also runs where no 32-bit layer is installed).
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define PRODUCT "トヴァロ求人取得ソフト"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovaro"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Tovaro"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1041 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1041 "FileDescription" "${PRODUCT} セットアップ"
VIAddVersionKey /LANG=1041 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1041 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1041 "LegalCopyright" "Tovaro"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\tovaro.exe"
!define MUI_UNCOMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  File "${SOURCE}\tovaro.exe"
  File "${SOURCE}\tovaro-cli.exe"
  SetOutPath "$INSTDIR\db"
  File "${SOURCE}\db\tvo_data.db"
  File "${SOURCE}\db\jp-municipalities.LICENSE"
  SetOutPath "$INSTDIR\licences"
  File "${SOURCE}\licences\*.txt"
  SetOutPath "$INSTDIR"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\tovaro.exe" "" "$INSTDIR\tovaro.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tovaro.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Tovaro"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "un.プログラム" UninstallProgram
  SectionIn RO
  Delete "$INSTDIR\tovaro.exe"
  Delete "$INSTDIR\tovaro-cli.exe"
  Delete "$INSTDIR\db\tvo_data.db"
  Delete "$INSTDIR\db\jp-municipalities.LICENSE"
  RMDir /r "$INSTDIR\licences"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR\db"
  RMDir "$INSTDIR"
SectionEnd

; Off unless ticked: the search conditions and the site settings stay for a later install.
Section /o "un.設定ファイル（db\tvo.ini）も削除する" UninstallSettings
  Delete "$INSTDIR\db\tvo.ini"
  RMDir "$INSTDIR\db"
  RMDir "$INSTDIR"
SectionEnd
