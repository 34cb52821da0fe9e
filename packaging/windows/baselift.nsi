; The Windows installer of Baselift, built on Linux by tools/build-windows
; with Debian's makensis:
;   makensis -DVERSION=x.y.z -DSTAGE=folder -DOUTFILE=setup.exe [-DWINDOW] baselift.nsi
; STAGE holds baselift-cli.exe, README.txt and LICENSE.txt, and with WINDOW
; also baselift.exe (the window), which the Start-menu entry and the .bbp and
; .bbpn files open.
;
; Installs for all users into Program Files; the file types are registered
; for the machine under Software\Classes, and given back on removal only
; where they still point at this installation.

; A 64-bit installer (the programs are 64-bit, and so is the registry view
; it writes); Unicode, so the Russian texts show on every system.
Target amd64-unicode
!include "MUI2.nsh"
!include "x64.nsh"

Name "Baselift ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Baselift"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
BrandingText "Baselift ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1049 "ProductName" "Baselift"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка Baselift"
VIAddVersionKey /LANG=1049 "LegalCopyright" "Baselift"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Baselift"
!define SHCNE_ASSOCCHANGED 0x08000000

!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "Baselift работает только в 64-разрядной Windows."
    Abort
  ${EndIf}
  SetRegView 64
  SetShellVarContext all  ; the Start menu of every user
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

; Registers the extension ${EXT} as the file type ${TYPE}, opened by the window.
!macro Associate EXT TYPE DESCRIPTION
  WriteRegStr HKLM "Software\Classes\${EXT}" "" "${TYPE}"
  WriteRegStr HKLM "Software\Classes\${TYPE}" "" "${DESCRIPTION}"
  WriteRegStr HKLM "Software\Classes\${TYPE}\DefaultIcon" "" '"$INSTDIR\baselift.exe",0'
  WriteRegStr HKLM "Software\Classes\${TYPE}\shell\open\command" "" '"$INSTDIR\baselift.exe" "%1"'
!macroend

!macro Dissociate EXT TYPE
  ReadRegStr $0 HKLM "Software\Classes\${EXT}" ""
  StrCmp $0 "${TYPE}" 0 +2
    DeleteRegKey HKLM "Software\Classes\${EXT}"
  DeleteRegKey HKLM "Software\Classes\${TYPE}"
!macroend

Section "Baselift"
  SetOutPath "$INSTDIR"
  File "${STAGE}\baselift-cli.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
!ifdef WINDOW
  File "${STAGE}\baselift.exe"
  CreateDirectory "$SMPROGRAMS\Baselift"
  CreateShortcut "$SMPROGRAMS\Baselift\Baselift.lnk" "$INSTDIR\baselift.exe"
  !insertmacro Associate ".bbp" "Baselift.bbp" "База партий (настольная версия)"
  !insertmacro Associate ".bbpn" "Baselift.bbpn" "База партий (мобильная версия)"
  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
!endif
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Baselift"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Baselift"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
!ifdef WINDOW
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\baselift.exe",0'
!endif
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  !insertmacro Dissociate ".bbp" "Baselift.bbp"
  !insertmacro Dissociate ".bbpn" "Baselift.bbpn"
  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
  Delete "$SMPROGRAMS\Baselift\Baselift.lnk"
  RMDir "$SMPROGRAMS\Baselift"
  Delete "$INSTDIR\baselift.exe"
  Delete "$INSTDIR\baselift-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
