#!/usr/bin/env bash
# Runs the sample scripts that ship with the bot through qovarun, as events of the bot would, and checks
# their log lines and chat commands.
#
#   run_sample.sh QOVARUN CHATSIM SCRIPTS_DIR CASE
#
# A case file holds, line by line:
#   script NAME...    the scripts to run (from SCRIPTS_DIR), in this order; "script @list" runs every script
#                     named in Scripts.list, in the bot's case-insensitive sorted order
#   run EVENT TEXT    one event: qovarun --event 'EVENT TEXT' (everything after "run ")
#   out: LINE         a log line expected from that event, in order
#   out~ REGEX        the same, matched as an extended regular expression against the whole line; when the
#                     expression matches the empty text, the line may also be missing (for clock-bound lines)
#   cmd: LINE         a chat command expected from that event, in order, as chatsim --decode shows it
#   cmd~ REGEX        the same as a regular expression
#   # ...             a comment; blank lines are skipped
# Every event must log exactly the lines given (timing lines are left out), send exactly the commands given
# and exit 0. All events of a case run in one fresh folder, so what one event stores in the database the
# next one finds.
set -u
export LC_ALL=C

if [ $# -ne 4 ]; then
  echo "usage: $0 QOVARUN CHATSIM SCRIPTS_DIR CASE" >&2
  exit 2
fi
qovarun=$(realpath "$1")
chatsim=$(realpath "$2")
scripts_dir=$3
case_file=$4
for tool in "$qovarun" "$chatsim"; do
  if [ ! -x "$tool" ]; then
    echo "not found or not executable: $tool" >&2
    exit 2
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/qova-sample.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$scripts_dir"/*.pas "$scripts_dir"/Scripts.list "$work"/

failed=0
files=()
event=
expect_out=()
expect_cmd=()
events=0

# Compares the lines of FILE with the expectations; prints what differs.
compare() {
  local what=$1 file=$2
  shift 2
  local -a expected=("$@") actual=()
  mapfile -t actual < "$file"
  local i n=${#expected[@]}
  [ ${#actual[@]} -gt "$n" ] && n=${#actual[@]}
  local ok=1
  for ((i = 0; i < n; i++)); do
    local want=${expected[i]-} got=${actual[i]-}
    local kind=${want:0:1} pattern=${want:2}
    if [ $i -ge ${#expected[@]} ]; then
      ok=0
      echo "  $what line $((i + 1)): unexpected [$got]"
    elif [ $i -ge ${#actual[@]} ]; then
      # A pattern that matches the empty text may be missing: for lines that depend on the clock.
      if ! [ "$kind" = "~" ] || ! [[ "" =~ ^($pattern)$ ]]; then
        ok=0
        echo "  $what line $((i + 1)): missing, expected [$pattern]"
      fi
    elif [ "$kind" = ":" ] && [ "$got" != "$pattern" ]; then
      ok=0
      echo "  $what line $((i + 1)): expected [$pattern], got [$got]"
    elif [ "$kind" = "~" ] && ! [[ $got =~ ^($pattern)$ ]]; then
      ok=0
      echo "  $what line $((i + 1)): expected to match [$pattern], got [$got]"
    fi
  done
  [ $ok -eq 1 ]
}

run_event() {
  [ -z "$event" ] && return
  events=$((events + 1))
  if [ ${#files[@]} -eq 0 ]; then
    echo "$case_file: 'run' before 'script'"
    failed=1
    return
  fi
  (cd "$work" && exec "$qovarun" --no-timing --event "$event" "${files[@]}") \
    < /dev/null > "$work/stdout" 2> "$work/stderr"
  local status=$?
  "$chatsim" --decode < "$work/stderr" > "$work/commands"
  local bad=0
  [ $status -ne 0 ] && { echo "  exit status $status"; bad=1; }
  compare "log" "$work/stdout" "${expect_out[@]}" || bad=1
  compare "command" "$work/commands" "${expect_cmd[@]}" || bad=1
  if [ $bad -ne 0 ]; then
    echo "event [$event] of ${files[*]}: failed"
    failed=1
  fi
}

while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in
    '' | '#'*) ;;
    'script @list')
      mapfile -t files < <(tr -d '\r' < "$scripts_dir/Scripts.list" | grep -v '^$' | sort -f)
      for f in "${files[@]}"; do
        [ -f "$scripts_dir/$f" ] || { echo "Scripts.list names $f, which is not there"; failed=1; }
      done
      ;;
    'script '*) read -r -a files <<< "${line#script }" ;;
    'run '*)
      run_event
      event=${line#run }
      expect_out=()
      expect_cmd=()
      ;;
    'out: '* | 'out~ '*) expect_out+=("${line:3:1} ${line:5}") ;;
    'cmd: '* | 'cmd~ '*) expect_cmd+=("${line:3:1} ${line:5}") ;;
    *)
      echo "$case_file: cannot read the line [$line]"
      failed=1
      ;;
  esac
done < "$case_file"
run_event
if [ $events -eq 0 ]; then
  echo "$case_file: no event to run"
  failed=1
fi
exit $failed
