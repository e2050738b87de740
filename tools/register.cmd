@echo off
rem Makes orvpicker the current user's server of the system's Open and Save dialog classes: the 64-bit
rem library for 64-bit programs and, when present, the 32-bit one for 32-bit programs.
rem   register.cmd [path\to\orvpicker.dll [path\to\orvpicker32.dll]]
rem The defaults are the libraries beside this script; the 32-bit one defaults to orvpicker32.dll
rem beside the 64-bit one and is skipped when absent, unless it was named.
rem Elevated processes ignore per-user class registrations and keep the system's dialog.
setlocal
set "DLL=%~1"
if "%DLL%"=="" set "DLL=%~dp0orvpicker.dll"
for %%F in ("%DLL%") do set "DLL=%%~fF"
if not exist "%DLL%" (
    echo register: "%DLL%" not found
    exit /b 1
)
set "DLL32=%~2"
set "NAMED32=1"
if "%DLL32%"=="" set "NAMED32="
if "%DLL32%"=="" for %%G in ("%DLL%") do set "DLL32=%%~dpGorvpicker32.dll"
for %%F in ("%DLL32%") do set "DLL32=%%~fF"
if not exist "%DLL32%" if defined NAMED32 (
    echo register: "%DLL32%" not found
    exit /b 1
)
rem The 64-bit view: a 64-bit library serves 64-bit hosts only.
call :register "HKCU\Software\Classes\CLSID" "%DLL%"
if errorlevel 1 exit /b 1
echo registered "%DLL%" for the current user's 64-bit programs
if not exist "%DLL32%" (
    echo register: no "%DLL32%": 32-bit programs keep the system's dialog
    exit /b 0
)
rem The 32-bit view of HKCU\Software\Classes\CLSID is its WOW6432Node, named outright: Wine's reg
rem does not redirect per-user classes for /reg:32.
call :register "HKCU\Software\Classes\WOW6432Node\CLSID" "%DLL32%"
if errorlevel 1 exit /b 1
echo registered "%DLL32%" for the current user's 32-bit programs
exit /b 0

:register
call :register_class "%~1\{DC1C5A9C-E88A-4DDE-A5A1-60F82A20AEF7}\InprocServer32" "%~2"
if errorlevel 1 exit /b 1
call :register_class "%~1\{C0B4E2F3-BA21-4773-8DBA-335EC946EB8B}\InprocServer32" "%~2"
exit /b

:register_class
reg add "%~1" /ve /d "%~2" /f /reg:64 >nul
if errorlevel 1 exit /b 1
reg add "%~1" /v ThreadingModel /d Apartment /f /reg:64 >nul
exit /b
