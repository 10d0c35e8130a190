#!/usr/bin/env bash
# Builds the Debian packages from a build folder and checks them: what each holds, that the server
# package's programs need no display libraries, that an install into a staging prefix answers --version
# and runs a bot in a folder of its own, and that the installed unit passes systemd-analyze.
# Usage: tests/packaging/check_packages.sh BUILD_DIR
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(realpath "$1")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
gui=$(sed -n 's/^QOVA_GUI:BOOL=//p' "$build/CMakeCache.txt")
programs=(qovabot qovac qovarun chatsim qovals chattest)

work=$(mktemp -d)
bot=
cleanup() {
  if [ -n "$bot" ]; then kill "$bot" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

echo "-- cpack"
(cd "$build" && rm -f ./*.deb && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
server=$build/qovabot_${version}_amd64.deb
desktop=$build/qovabot-desktop_${version}_amd64.deb
[ -f "$server" ] || { fail "no server package $server"; exit 1; }

echo "-- file lists"
dpkg-deb -c "$server" | awk '{print $6}' | grep -v '/$' | sed 's|^\./||' | sort >"$work/server.files"
expected=(
  usr/bin/qovabot usr/bin/qovac usr/bin/qovarun usr/bin/chatsim usr/bin/qovals usr/bin/chattest
  usr/lib/systemd/system/qovabot@.service usr/lib/qovabot/qova-database.so
  usr/share/qovabot/Scripts/Scripts.list usr/share/qovabot/Skins/SkinList.txt
  usr/share/doc/qovabot/README.md usr/share/doc/qovabot/operating.md usr/share/doc/qovabot/scripting.md
  usr/share/doc/qovabot/writing-scripts.md
)
for program in "${programs[@]}"; do expected+=("usr/share/man/man1/$program.1"); done
for sample in Scripts/* Skins/*; do expected+=("usr/share/qovabot/$sample"); done
for file in "${expected[@]}"; do
  grep -qx "$file" "$work/server.files" || fail "the server package lacks $file"
done
grep -q window "$work/server.files" && fail "the server package holds the window program"
for script in postinst prerm postrm; do
  dpkg-deb --info "$server" "$script" >/dev/null 2>&1 || fail "the server package has no $script"
done

if [ "$gui" != OFF ]; then
  [ -f "$desktop" ] || fail "no desktop package $desktop"
  dpkg-deb -c "$desktop" | awk '{print $6}' | grep -v '/$' | sed 's|^\./||' >"$work/desktop.files"
  [ "$(cat "$work/desktop.files")" = usr/libexec/qovabot/qovabot-window ] ||
    fail "the desktop package holds $(tr '\n' ' ' <"$work/desktop.files")"
  dpkg-deb -f "$desktop" Depends | grep -q "qovabot (= $version)" || fail "qovabot-desktop does not depend on qovabot"
  dpkg-deb -f "$desktop" Depends | grep -q libqt6widgets6 || fail "qovabot-desktop does not depend on Qt Widgets"
fi
depends=$(dpkg-deb -f "$server" Depends)
echo "   qovabot depends on: $depends"
for library in libqt6sql6-sqlite libqt6core6 libqt6sql6; do
  [[ "$depends" == *"$library"* ]] || fail "the server package does not depend on $library"
done
for library in libqt6widgets6 libqt6gui6 libx11 libgl; do
  [[ "$depends" == *"$library"* ]] && fail "the server package depends on $library"
done

echo "-- ELF NEEDED of the server package's programs"
dpkg-deb -x "$server" "$work/server"
for program in "${programs[@]}"; do
  readelf -d "$work/server/usr/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' >"$work/needed"
  [ -s "$work/needed" ] || fail "$program: no NEEDED entries read"
  if grep -E '^lib(Qt6Widgets|Qt6Gui|X11|GL|OpenGL|EGL|xcb)' "$work/needed"; then
    fail "$program needs display libraries"
  fi
done

echo "-- install into a staging prefix"
stage=$work/stage
cmake --install "$build" --prefix "$stage" >"$work/install.log" || { cat "$work/install.log"; exit 1; }
for program in "${programs[@]}"; do
  answer=$("$stage/bin/$program" --version) || fail "$program --version failed"
  [ "$answer" = "$program $version" ] || fail "$program --version says '$answer'"
done

# The installed runner opens the installed database module on its first statement; without the module,
# each statement fails with the reason in the log, and the scripts still run.
sqlfolder=$work/sql
mkdir -p "$sqlfolder"
printf "begin\n  sql('CREATE TABLE t (n INTEGER)');\n  sql('INSERT INTO t VALUES (41)');\n  Writeln(getsql('SELECT n + 1 FROM t'));\nend.\n" \
  >"$sqlfolder/s.pas"
answer=$(cd "$sqlfolder" && "$stage/bin/qovarun" --no-timing s.pas 2>&1) || fail "the staged qovarun failed: $answer"
[ "$answer" = 42 ] || fail "the staged qovarun ran SQL as: $answer"
module=$(find "$stage" -name qova-database.so)
[ -n "$module" ] || fail "the staged install has no qova-database.so"
mv "$module" "$module.away"
rm -f "$sqlfolder/base.db"
answer=$(cd "$sqlfolder" && "$stage/bin/qovarun" --no-timing s.pas 2>&1) ||
  fail "without its database module the staged qovarun failed: $answer"
[[ "$answer" == *"Database support not loaded: "* ]] ||
  fail "without its database module the staged qovarun said: $answer"
mv "$module.away" "$module"

# The installed bot on a folder of its own: the samples arrive on the first start, edits stay on the next.
folder=$work/bots/test
mkdir -p "$folder"
printf '[main]\r\nport=%s\r\n' "$(shuf -i 20000-59999 -n 1)" >"$folder/vedIriver.ini"
# The timing lines, which name each script run, are written at the debug level.
start_bot() {
  rm -f "$work/bot.log"  # the wait below must not read the log of the run before
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$stage/bin/qovabot" --headless --log-level debug --dir "$folder" \
    >"$work/bot.log" 2>&1 &
  bot=$!
  for _ in $(seq 100); do
    grep -q "announcer.pas" "$work/bot.log" 2>/dev/null && break
    sleep 0.1
  done
  grep -q "announcer.pas" "$work/bot.log" || fail "the staged bot ran no script: $(cat "$work/bot.log")"
  kill -TERM "$bot"
  wait "$bot" || fail "the staged bot did not close with status 0: $(cat "$work/bot.log")"
  bot=
}
start_bot
for sample in Scripts/Scripts.list Scripts/greeter.pas Skins/SkinList.txt; do
  [ -f "$folder/$sample" ] || fail "the staged bot's first start did not place $sample"
done
printf 'program greeter;\r\nbegin\r\nend.\r\n' >"$folder/Scripts/greeter.pas"
rm "$folder/Skins/Classic.qss"
start_bot
grep -q "^begin" "$folder/Scripts/greeter.pas" || fail "a later start overwrote an edited sample"
[ -f "$folder/Skins/Classic.qss" ] || fail "a later start did not bring back a missing sample"

# With a display, the command qovabot hands over to the window program of the desktop package.
if [ "$gui" != OFF ]; then
  QT_QPA_PLATFORM=offscreen "$stage/bin/qovabot" --dir "$folder" >"$work/window.log" 2>&1 &
  bot=$!
  sleep 1
  running=$(readlink "/proc/$bot/exe" || true)
  [ "$running" = "$stage/libexec/qovabot/qovabot-window" ] ||
    fail "with a display, qovabot runs '$running', not the window program: $(cat "$work/window.log")"
  kill -TERM "$bot"
  wait "$bot" || fail "the window program did not close with status 0: $(cat "$work/window.log")"
  bot=
fi

echo "-- systemd-analyze"
if command -v systemd-analyze >/dev/null; then
  unit=$stage/lib/systemd/system/qovabot@.service
  systemd-analyze verify "$unit" || fail "systemd-analyze verify $unit"
  # The packaged unit, as installed (its ExecStart names /usr/bin, so only its settings are rated here).
  packaged=$work/server/usr/lib/systemd/system/qovabot@.service
  systemd-analyze security --offline=yes --threshold=20 "$packaged" | tail -n 1
  systemd-analyze security --offline=yes --threshold=20 "$packaged" >/dev/null ||
    fail "systemd-analyze security rates the unit above 2.0"
else
  echo "   systemd-analyze is not installed: the unit's checks are skipped"
fi

if [ "$failures" -ne 0 ]; then
  echo "check_packages: $failures failures" >&2
  exit 1
fi
echo "check_packages: the packages of $build are sound"
