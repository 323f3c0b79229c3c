#!/bin/sh
# install_tree.sh BUILD_DIR PROGRAM...: installs BUILD_DIR into a temporary prefix and checks
# that the desktop integration is whole, valid, and that the installed app starts
# and has its picture where it looks for it. Exits 77 (skipped) when the
# validators are missing; touches nothing outside its temporary folder.
set -u
build="${1:?usage: install_tree.sh BUILD_DIR PROGRAM...}"
shift
programs="$*"

for tool in desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is missing (sh scripts/install-deps.sh test installs it)"
    exit 77
  fi
done

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log"
  fail "cmake --install"
  exit 1
fi

files=""
for p in $programs; do
  files="$files bin/$p share/man/man1/$p.1.gz"
done
for f in $files share/quorvel/pad.png share/quorvel/QuorvelMenu-Regular.ttf share/quorvel/QuorvelMenu-OFL.txt \
         share/applications/quorvel.desktop share/bash-completion/completions/quorvel-ctl \
         share/doc/quorvel/copyright share/doc/quorvel/changelog.gz \
         share/metainfo/io.github.quorvel.Quorvel.metainfo.xml \
         share/icons/hicolor/scalable/apps/quorvel.svg \
         share/icons/hicolor/48x48/apps/quorvel.png \
         share/icons/hicolor/128x128/apps/quorvel.png \
         share/icons/hicolor/256x256/apps/quorvel.png; do
  [ -s "$prefix/$f" ] || fail "missing or empty: $f"
done
for p in $programs; do
  [ -x "$prefix/bin/$p" ] || fail "not executable: bin/$p"
done

# A rendered file that is not a PNG (an error text, an empty render) shows as a missing picture.
png_magic="$(printf '\211PNG\r\n\032\n' | od -An -tx1)"
for f in share/quorvel/pad.png share/icons/hicolor/48x48/apps/quorvel.png \
         share/icons/hicolor/128x128/apps/quorvel.png share/icons/hicolor/256x256/apps/quorvel.png; do
  [ -f "$prefix/$f" ] || continue
  [ "$(head -c 8 "$prefix/$f" | od -An -tx1)" = "$png_magic" ] || fail "not a PNG: $f"
done

desktop="$prefix/share/applications/quorvel.desktop"
metainfo="$prefix/share/metainfo/io.github.quorvel.Quorvel.metainfo.xml"
if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
  # The menu runs Exec and shows Icon; both must name what was installed.
  grep -qx 'Exec=quorvel' "$desktop" || fail "desktop entry does not run quorvel"
  grep -qx 'Icon=quorvel' "$desktop" || fail "desktop entry does not show the quorvel icon"
fi
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
  # Software centres tie the metadata to the menu entry by this name.
  grep -q '<launchable type="desktop-id">quorvel.desktop</launchable>' "$metainfo" \
    || fail "metainfo launchable does not name quorvel.desktop"
  for p in $programs; do
    grep -q "<binary>$p</binary>" "$metainfo" || fail "metainfo does not provide $p"
  done
  # Each screenshot is a picture kept in the repository, under docs/.
  source_dir="$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")"
  shots="$(grep -o '<image>[^<]*</image>' "$metainfo" | sed 's|.*/docs/||; s|</image>||')"
  [ -n "$shots" ] || fail "metainfo has no screenshot"
  for shot in $shots; do
    [ "$(head -c 8 "$source_dir/docs/$shot" 2>/dev/null | od -An -tx1)" = "$(printf '\211PNG\r\n\032\n' | od -An -tx1)" ] \
      || fail "metainfo's screenshot docs/$shot is not a PNG in the repository"
  done
fi

# The installed app starts and tells its version, even with no display at all
# (a terminal over ssh, a package check).
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
version="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/quorvel" --version 2>"$tmp/version.err")" \
  || { cat "$tmp/version.err"; fail "quorvel --version"; }
case "$version" in
  "quorvel "[0-9]*.[0-9]*) ;;
  *) fail "quorvel --version printed '$version'" ;;
esac
case " $programs " in
  *" quorvel-robot "*) "$prefix/bin/quorvel-robot" --help >/dev/null 2>&1 || fail "quorvel-robot --help" ;;
esac
case " $programs " in
  *" quorvel-ctl "*)
    [ "$("$prefix/bin/quorvel-ctl" --version)" = "quorvel-ctl $(echo "$version" | cut -d' ' -f2)" ] \
      || fail "quorvel-ctl --version"
    "$prefix/bin/quorvel-ctl" status >/dev/null 2>&1
    [ $? -eq 3 ] || fail "quorvel-ctl status with no app running: not exit status 3" ;;
esac

# The app looks for its picture in ../share/quorvel beside its own executable.
[ -f "$(dirname "$prefix/bin/quorvel")/../share/quorvel/pad.png" ] \
  || fail "pad.png is not where the installed app looks for it"

# The installed app loads the phone remote's module from ../lib*/quorvel beside its
# bin/, and serves: quorvel-ctl gets a pairing address from it.
module="$(ls "$prefix"/lib*/quorvel/quorvel-remote.so 2>/dev/null | head -n 1)"
[ -s "$module" ] || fail "missing: lib/quorvel/quorvel-remote.so"
case " $programs " in
  *" quorvel-ctl "*)
    port=$((20000 + $$ % 20000))
    QT_QPA_PLATFORM=offscreen "$prefix/bin/quorvel" --control "$tmp/ctl.sock" --remote "127.0.0.1:$port" \
      >"$tmp/app.log" 2>&1 &
    app=$!
    pairing=""
    for _ in $(seq 100); do
      pairing="$("$prefix/bin/quorvel-ctl" --socket "$tmp/ctl.sock" remote 2>/dev/null)" && break
      sleep 0.1
    done
    kill "$app" 2>/dev/null; wait "$app" 2>/dev/null
    case "$pairing" in
      "http://127.0.0.1:$port/?pair="?*) ;;
      *) cat "$tmp/app.log"; fail "the installed app's phone remote gave '$pairing'" ;;
    esac ;;
esac

# The man pages render without groff warnings.
if command -v man >/dev/null 2>&1; then
  for page in $programs; do
    out="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)"
    [ -z "$out" ] || fail "man $page: $out"
  done
else
  echo "note: man is missing, the man pages were not rendered"
fi

[ "$failed" -eq 0 ] && echo "install tree complete"
exit "$failed"
