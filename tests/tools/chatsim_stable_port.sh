#!/usr/bin/env bash
# chatsim sends from the same port on every run, and the bot answers the first sender it heard: so a
# second run of chatsim is answered as the first was. A run from another port is not, and says why.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 QOVABOT CHATSIM" >&2
  exit 2
fi
qovabot=$1
chatsim=$2

work=$(mktemp -d)
bot=
cleanup() {
  if [ -n "$bot" ]; then kill "$bot" 2>/dev/null || true; wait "$bot" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

port=$(shuf -i 20000-59999 -n 1)
mkdir -p "$work/Scripts"
printf '[main]\r\nport=%s\r\n' "$port" >"$work/vedIriver.ini"
printf 'answer.pas\r\n' >"$work/Scripts/Scripts.list"
printf "program answer;\r\nbegin\r\n  Writeln('heard ' + DataReceived);\r\n  if DataReceived = 'ping' then mes('main', 'pong');\r\nend.\r\n" \
  >"$work/Scripts/answer.pas"

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$qovabot" --headless --dir "$work" >"$work/log" 2>&1 &
bot=$!
for _ in $(seq 100); do
  grep -q "heard onStart" "$work/log" 2>/dev/null && break
  sleep 0.1
done
grep -q "heard onStart" "$work/log" || { echo "the bot did not start:"; cat "$work/log"; exit 1; }

for run in 1 2; do
  if ! "$chatsim" --bot "127.0.0.1:$port" --count 1 --wait 5 ping >"$work/out" 2>"$work/err"; then
    echo "run $run of chatsim got no reply:"; cat "$work/err"; exit 1
  fi
  grep -q 'mes ch="main" text="pong"' "$work/out" || { echo "run $run:"; cat "$work/out"; exit 1; }
done

# From any other port the bot's answer goes to the first sender; chatsim tells the operator why.
"$chatsim" --port 0 --bot "127.0.0.1:$port" --wait 0.5 ping >"$work/out" 2>"$work/err"
if [ -s "$work/out" ] || ! grep -q "answers only the first sender it heard" "$work/err"; then
  echo "a run from another port:"; cat "$work/out" "$work/err"; exit 1
fi
echo "chatsim_stable_port: both runs answered"
