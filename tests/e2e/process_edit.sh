#!/bin/sh
# Another program's memory in the window: File > Open Process finds a running target by its process id typed
# into the filter, Go To takes the virtual address of the target's buffer, and hexadecimal digits typed there
# land in the running target, which prints its buffer whenever it reads a line.
set -u
BIN="$1"
. "$(dirname "$0")/xvfb-session.sh"

target="$(dirname "$BIN")/kivran_process_target"
if [ ! -x "$target" ]; then
    echo "the target program is not built: $target"
    exit 77
fi

install_program "$BIN"
mkfifo "$WORK/target.in"
"$target" <"$WORK/target.in" >"$WORK/target.out" 2>&1 &
TARGET_PID=$!
EXTRA_PIDS="$TARGET_PID"
# Held open for the whole test: each line written asks the target to print its buffer.
exec 3>"$WORK/target.in"

# buffer_line N SECONDS: prints the Nth "buffer HEX" line of the target once it has printed it.
buffer_line() {
    _bl_i=0
    while :; do
        _bl_line=$(grep '^buffer [0-9a-f]*$' "$WORK/target.out" | sed -n "$1p")
        if [ -n "$_bl_line" ]; then
            echo "${_bl_line#buffer }"
            return 0
        fi
        _bl_i=$((_bl_i + 1))
        [ $_bl_i -gt $(($2 * 20)) ] && return 1
        sleep 0.05
    done
}

echo >&3
before=$(buffer_line 1 10) || { echo "the target did not start"; cat "$WORK/target.out"; exit 1; }
address=$(sed -n 's/^buffer 0x\([0-9A-F]*\) .*/\1/p' "$WORK/target.out" | head -n 1)

cd "$WORK" || exit 1
"$WORK/bin/kivran" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wid=$(wait_for_window "$APP_PID" "^KIVRAN$" 20) || { echo "no window"; start_failure; exit 1; }
focus_window "$wid"

# File > Open Process, the target chosen by its id and program name.
xdotool key alt+f
wait_for_more_windows "$APP_PID" 1 10 || { echo "the File menu did not open"; exit 1; }
xdotool key c
dialog=$(wait_for_window "$APP_PID" "^Open Process$" 10) || { echo "File > Open Process showed no dialog"; exit 1; }
focus_window "$dialog"
xdotool type "$TARGET_PID kivran_process_target"
xdotool key Return
wait_for_hidden "$APP_PID" "$dialog" 10 || { echo "the Open Process dialog stayed open"; exit 1; }
wait_for_title "$wid" "*pid $TARGET_PID*" 10 || {
    echo "the title does not name the process: $(xdotool getwindowname "$wid")"
    cat "$WORK/app.log"
    exit 1
}

# Go To the buffer's address, then C0 FF EE over its first three bytes.
focus_window "$wid"
xdotool key ctrl+j
jump=$(wait_for_window "$APP_PID" "^Jump Address$" 10) || { echo "Go To showed no dialog"; exit 1; }
focus_window "$jump"
xdotool type "$address"
xdotool key Return
wait_for_hidden "$APP_PID" "$jump" 10 || { echo "the Go To dialog stayed open"; exit 1; }
focus_window "$wid"
xdotool key c 0 f f e e
settle "$APP_PID" || { echo "the window stopped answering"; exit 1; }

echo >&3
after=$(buffer_line 2 10) || { echo "the target did not print its buffer again"; exit 1; }
expected="c0ffee${before#??????}"
if [ "$after" != "$expected" ]; then
    echo "the typed bytes did not land at the start of the target's buffer at 0x$address"
    echo "  expected: $expected"
    echo "  found:    $after"
    exit 1
fi
exit 0
