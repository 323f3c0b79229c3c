#!/bin/sh
# completion_ctl.sh BUILD_DIR COMPLETION_FILE: the bash completion of quorvel-ctl in an
# interactive bash, as a user's shell loads it, against a real Quorvel (offscreen, with
# its own home and control socket): each line being typed gets the words it should.
set -u
build="${1:?usage: completion_ctl.sh BUILD_DIR COMPLETION_FILE}"
completion="${2:?usage: completion_ctl.sh BUILD_DIR COMPLETION_FILE}"
if ! command -v bash >/dev/null 2>&1; then
  echo "SKIP: bash is missing"
  exit 77
fi

tmp="$(mktemp -d)"
app=""
finish() {
  status=$?
  if [ -n "$app" ]; then
    kill "$app" 2>/dev/null
    wait "$app" 2>/dev/null
  fi
  [ "$status" -eq 0 ] || { echo "--- quorvel's output:"; tail -n 20 "$tmp/app.log" 2>/dev/null; }
  rm -rf "$tmp"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share"
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME/quorvel/motions"
chmod 700 "$XDG_RUNTIME_DIR"
printf '# quorvel motion 1\n0 up\n400 release\n' >"$XDG_DATA_HOME/quorvel/motions/wave.motion"
printf '# quorvel motion 1\n0 triangle\n' >"$XDG_DATA_HOME/quorvel/motions/bow deep.motion"
: >"$HOME/.bashrc"
PATH="$build/bin:$PATH"
export PATH
sock="$tmp/ctl.sock"

QT_QPA_PLATFORM=offscreen quorvel --control "$sock" >"$tmp/app.log" 2>&1 &
app=$!
up=0
for _ in $(seq 100); do
  quorvel-ctl --socket "$sock" status >/dev/null 2>&1 && { up=1; break; }
  sleep 0.1
done
[ "$up" -eq 1 ] || { echo "FAIL: Quorvel did not answer on $sock"; exit 1; }
quorvel-ctl --socket "$sock" robots add "red team" --model zak || { echo "FAIL: robots add"; exit 1; }
quorvel-ctl --socket "$sock" robots add blue || { echo "FAIL: robots add"; exit 1; }

# Each case: the words typed so far, "|", and the words offered, sorted ("-" for none).
# SOCK stands for the control socket.
cat >"$tmp/cases" <<'EOF'
quorvel-ctl st|status stop stop-all
quorvel-ctl --|--help --robot --socket --version
quorvel-ctl press |circle cross down l1 l2 left r1 r2 right select square start triangle up
quorvel-ctl press tr|triangle
quorvel-ctl press up |-
quorvel-ctl --socket SOCK --robot |1 blue red\ team
quorvel-ctl --socket SOCK --robot r|red\ team
quorvel-ctl --socket SOCK --robot blue press l|l1 l2 left
quorvel-ctl --socket SOCK robots remove |1 blue red\ team
quorvel-ctl --socket SOCK play |bow\ deep wave
quorvel-ctl --socket SOCK play wave --|--loop --robot --speed
quorvel-ctl --socket SOCK play wave --robot b|blue
quorvel-ctl --socket SOCK play wave --loop |forever
quorvel-ctl robot |xero zak
quorvel-ctl robots |add remove
quorvel-ctl robots add green --|--model --port
quorvel-ctl robots add green --model |xero zak
quorvel-ctl remote |off on referee
quorvel-ctl record |start stop
quorvel-ctl de|default-robot
quorvel-ctl --socket SOCK default-robot |1 blue red\ team
quorvel-ctl line --|--baud --bits --cts --dtr --no-cts --no-dtr --no-xon --parity --stop --xon
quorvel-ctl line --cts --parity |even none odd
quorvel-ctl line --stop |1 2
quorvel-ctl line --baud 1|115200 14400 19200
quorvel-ctl --socket SOCK.none --robot |-
EOF

# The interactive shell loads the completion as bash-completion would, then each case
# is completed by the function "complete -p" names, as a Tab would.
cat >"$tmp/run.bash" <<'EOF'
source "$COMPLETION"
registered=$(complete -p quorvel-ctl) || { echo "FAIL: no completion for quorvel-ctl"; exit 1; }
fn=${registered#*-F }
fn=${fn%% *}
status=0
while IFS='|' read -r line want; do
  line=${line//SOCK/$SOCK}
  read -r -a COMP_WORDS <<<"$line"
  # A line ending in a space completes a new, empty word.
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  "$fn" quorvel-ctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')
  got=${got% }
  [[ -z $got ]] && got=-
  if [[ $got != "$want" ]]; then
    echo "FAIL: '$line': offered '$got', expected '$want'"
    status=1
  fi
done <"$CASES"
exit $status
EOF
COMPLETION="$completion" SOCK="$sock" CASES="$tmp/cases" bash -i "$tmp/run.bash" </dev/null 2>"$tmp/bash.err"
status=$?
grep -v -e 'no job control' -e 'cannot set terminal process group' "$tmp/bash.err"
[ "$status" -eq 0 ] && echo "completion: every case offered what it should"
exit "$status"
