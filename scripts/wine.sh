# Sourced by the scripts that run Windows programs under Wine (the Windows
# test run, CI's check of the Windows zip).
#
# wine_start PREFIX_DIR sets $wine and $wineserver, keeps Wine's Windows
# installation (the "prefix") in PREFIX_DIR, creating it on first use, and
# starts one wineserver for the calls that follow. The caller stops it with
# `"$wineserver" --kill` when done.
wine_start() {
  mkdir -p "$1"
  # The prefix lives in the build directory, so that no run touches the
  # user's own ~/.wine. No display is used: CI has none, and without one Wine
  # falls back to a console-only setup. Mono and Gecko are not wanted and
  # would otherwise prompt for a download.
  WINEPREFIX=$(cd "$1" && pwd)
  export WINEPREFIX
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  # Debian's wine64 package keeps its programs outside PATH.
  wine=/usr/lib/wine/wine64
  wineserver=/usr/lib/wine/wineserver64
  [ -x "$wine" ] || wine=$(command -v wine64)
  [ -x "$wineserver" ] || wineserver=$(command -v wineserver)

  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix in $WINEPREFIX"
    "$wine" wineboot.exe --init </dev/null
    "$wineserver" --wait
  fi
  # One wineserver for the whole run instead of one per program. Wine's
  # background services start with the first program and then outlive it;
  # they are started here with their output in /dev/null, because a service
  # that inherited a program's output pipe would keep the caller waiting for
  # its end. A server already running for this prefix (an earlier run, a
  # user's own wine call) refuses to start a second one; it serves as well.
  "$wineserver" --persistent=60 || true
  "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1
}
