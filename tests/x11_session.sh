# Sourced by the X end-to-end tests: the common session (e2e_session.sh) and a
# private Xvfb. Needs $1 (the build folder) and the tools given in $x11_tools.
for tool in Xvfb xdotool ${x11_tools:-}; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
. "$(dirname "${BASH_SOURCE[0]}")/e2e_session.sh"

start_x() { # sets DISPLAY and xvfb (its PID)
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>>"$work/xvfb.log" &
    xvfb=$!
    pids+=($xvfb)
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$work/display")"
}
# What is started here runs on X, whatever platform the caller's environment names.
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
