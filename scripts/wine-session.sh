#!/usr/bin/env bash
# Sourced by the test and demo scripts: one Xvfb on a free display, one prepared Wine prefix
# and one persistent wineserver for the whole run, all stopped again by wine_session_stop.
# shellcheck source=wine-env.sh
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

# wine_session_start BUILD_TREE: the Win32 build tree whose prefix the session uses.
wine_session_start() {
  wine_environment "$1"
  WINE_SESSION_LOG="$(cd "$1" && pwd)/wine-session.log"
  : >"$WINE_SESSION_LOG"

  local display=90
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
  done
  # Two screens joined by Xinerama: Wine then reports two monitors, the main one and a
  # full-HD one, as a computer with a television on its second output.
  Xvfb ":$display" +xinerama -screen 0 1280x1024x24 -screen 1 1920x1080x24 -nolisten tcp \
    >>"$WINE_SESSION_LOG" 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":$display"
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.1
  done

  # wineboot makes the prefix on a first run; the persistent server then outlives each program.
  wineboot -i </dev/null >>"$WINE_SESSION_LOG" 2>&1
  wine_prefix_fonts
  wineserver -p </dev/null >>"$WINE_SESSION_LOG" 2>&1 || true
  if ! grep -q '"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
    # A crashing test must never wait on winedbg's dialog. With no window manager, Wine
    # draws captions and close buttons itself, and unmanaged windows hide at once instead
    # of waiting two seconds for a window manager that never answers.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
      </dev/null >>"$WINE_SESSION_LOG" 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f \
      </dev/null >>"$WINE_SESSION_LOG" 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
      </dev/null >>"$WINE_SESSION_LOG" 2>&1
  fi
  if ! grep -q '"UseXRandR"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
    # With XRandR, Wine sees Xvfb's screens as one monitor; through Xinerama it sees each.
    # The desktop reads the monitors once, as it starts: it starts again with the setting.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /t REG_SZ /d N /f \
      </dev/null >>"$WINE_SESSION_LOG" 2>&1
    wineserver -k </dev/null >>"$WINE_SESSION_LOG" 2>&1 || true
    wineserver -p </dev/null >>"$WINE_SESSION_LOG" 2>&1 || true
  fi
}

wine_session_stop() {
  wineserver -k </dev/null >>"${WINE_SESSION_LOG:-/dev/null}" 2>&1 || true
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  fi
}
