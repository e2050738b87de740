@echo off
rem Makes orvpicker.dll the current user's server of the system's Open and Save dialog classes.
rem   register.cmd [path\to\orvpicker.dll]    (default: orvpicker.dll beside this script)
rem Elevated processes ignore per-user class registrations and keep the system's dialog.
setlocal
set "DLL=%~1"
if "%DLL%"=="" set "DLL=%~dp0orvpicker.dll"
for %%F in ("%DLL%") do set "DLL=%%~fF"
if not exist "%DLL%" (
    echo register: "%DLL%" not found
    exit /b 1
)
call :register {DC1C5A9C-E88A-4DDE-A5A1-60F82A20AEF7}
if errorlevel 1 exit /b 1
call :register {C0B4E2F3-BA21-4773-8DBA-335EC946EB8B}
if errorlevel 1 exit /b 1
echo registered "%DLL%" for the current user
exit /b 0

:register
rem The 64-bit view: a 64-bit library serves 64-bit hosts only.
set "KEY=HKCU\Software\Classes\CLSID\%~1\InprocServer32"
reg add "%KEY%" /ve /d "%DLL%" /f /reg:64 >nul
if errorlevel 1 exit /b 1
reg add "%KEY%" /v ThreadingModel /d Apartment /f /reg:64 >nul
if errorlevel 1 exit /b 1
exit /b 0
