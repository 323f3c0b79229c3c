#!/bin/sh
# quorvel-ctl --help names every event watch prints that the man page names: a user
# reading either learns the same events.
# Usage: ctl_watch_events.sh QUORVEL_CTL MAN_PAGE
set -eu
ctl=${1:?usage: ctl_watch_events.sh QUORVEL_CTL MAN_PAGE}
man=${2:?usage: ctl_watch_events.sh QUORVEL_CTL MAN_PAGE}
[ -r "$man" ] || { echo "ctl_watch_events: cannot read $man" >&2; exit 1; }

# The man page's watch paragraph, from ".B watch" to the next ".TP", on one line.
paragraph=$(awk '/^\.B watch$/ {on = 1; next} on && /^\.TP/ {exit} on' "$man" | tr '\n' ' ')
events=$(printf '%s\n' "$paragraph" | grep -o '"event": *"[a-z_-]*"' | sed 's/.*"\([a-z_-]*\)"$/\1/')
[ -n "$events" ] || { echo "ctl_watch_events: no event in the watch paragraph of $man" >&2; exit 1; }

# The help's watch entry: its first line, and those indented under it.
help=$("$ctl" --help) || { echo "ctl_watch_events: $ctl --help failed" >&2; exit 1; }
entry=$(printf '%s\n' "$help" | awk '/^  watch / {on = 1; print; next} on && /^   / {print; next} on {exit}')
[ -n "$entry" ] || { printf 'ctl_watch_events: no watch entry in --help:\n%s\n' "$help" >&2; exit 1; }

missing=""
for event in $events; do
    printf '%s\n' "$entry" | grep -qw -- "$event" || missing="$missing $event"
done
if [ -n "$missing" ]; then
    printf 'ctl_watch_events: --help does not name:%s\nits watch entry:\n%s\n' "$missing" "$entry" >&2
    exit 1
fi
