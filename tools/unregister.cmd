@echo off
rem Removes the current user's registrations made by register.cmd, in both views; the system's own
rem dialog serves again.
setlocal
for %%V in (CLSID WOW6432Node\CLSID) do (
    for %%C in ({DC1C5A9C-E88A-4DDE-A5A1-60F82A20AEF7} {C0B4E2F3-BA21-4773-8DBA-335EC946EB8B}) do (
        reg delete "HKCU\Software\Classes\%%V\%%C" /f /reg:64 >nul 2>&1
    )
)
echo unregistered for the current user
