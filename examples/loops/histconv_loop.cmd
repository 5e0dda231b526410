@echo off
rem Converts every history (.htr, .his) under a folder with histconv.exe, one file after
rem another: the export XML and the report of each file go into the mirror of its folder
rem under OUT_DIR (the report as <file name>.report.txt, so that two histories of one well
rem keep theirs), its console output into <file name>.log beside them; one line per file
rem with its exit code, and at the end how many files ended with each code. histbatch.exe
rem does the same on every core, resumes an interrupted run and writes a table of
rem outcomes: this loop is for those who keep their own.
rem
rem   histconv_loop.cmd SOURCE_DIR OUT_DIR
rem   set HISTCONV=C:\histconv\histconv.exe   (default: histconv.exe beside this file or on PATH)
rem
rem Ends with 0 when every file ended with 0, 1 when some were converted with damage and
rem none failed, 2 when at least one failed, 3 when the folder holds no history.
setlocal EnableExtensions
rem Console lines in UTF-8, as histconv writes them.
chcp 65001 >nul 2>&1
if "%~2"=="" (
  echo usage: histconv_loop.cmd SOURCE_DIR OUT_DIR 1>&2
  exit /b 3
)
set "src=%~f1"
if "%src:~-1%"=="\" set "src=%src:~0,-1%"
set "out=%~f2"
if "%out:~-1%"=="\" set "out=%out:~0,-1%"
if not defined HISTCONV (
  if exist "%~dp0histconv.exe" (set "HISTCONV=%~dp0histconv.exe") else set "HISTCONV=histconv.exe"
)
set /a total=0, damaged=0, failed=0
rem for /r also matches .HTR, and a longer extension through its short name: :one takes only
rem the lower-case extensions, the histories of histconv.
for /r "%src%" %%F in (*.htr *.his) do call :one "%%~fF" "%%~dpF" "%%~nxF" "%%~xF"
if %total% EQU 0 (
  echo в папке %src% нет файлов .htr и .his: проверьте путь 1>&2
  exit /b 3
)
for /f "tokens=1,2 delims==" %%A in ('set n_') do call :count %%A %%B
echo файлов: %total%, с повреждениями: %damaged%, не преобразовано: %failed%
if %failed% GTR 0 exit /b 2
if %damaged% GTR 0 exit /b 1
exit /b 0

rem :one PATH FOLDER NAME EXTENSION: converts one file into the mirror of its folder.
:one
if not "%~4"==".htr" if not "%~4"==".his" goto :eof
set "folder=%~2"
call set "rel=%%folder:%src%=%%"
set "dir=%out%%rel%"
if not exist "%dir%" mkdir "%dir%"
rem Redirected output: histconv makes no pauses after its progress lines.
"%HISTCONV%" -src "%~1" -out "%dir%\" -rept "%dir%%~3.report.txt" <nul >"%dir%%~3.log" 2>&1
set "code=%errorlevel%"
rem The tally's variables: n_0, n_1, n_m4 for -4, since a minus is an operator in set /a.
set "key=%code:-=m%"
set /a total+=1, n_%key%+=1
if %code% EQU 1 set /a damaged+=1
if %code% NEQ 0 if %code% NEQ 1 set /a failed+=1
echo %code% %rel:~1%%~3
goto :eof

rem :count n_KEY N: one line of the tally.
:count
set "key=%1"
set "key=%key:~2%"
echo код %key:m=-%: %2
goto :eof
