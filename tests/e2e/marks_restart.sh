#!/bin/sh
# shellcheck disable=SC2046,SC2086 # lists of bytes are split into words on purpose
# Marks outlive the program: two marks set with Jump/Search > Add/Remove Mark are kept in $XDG_STATE_HOME/KIVRAN
# when the window is closed, and the next start on the same file puts them back, so that Next Mark leads to them; a
# mark past the end of the file (which shrank meanwhile) is dropped.
set -u
BIN="$1"
. "$(dirname "$0")/xvfb-session.sh"

install_program "$BIN"
data="$WORK/data.bin"
write_bytes "$data" 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f
state="$XDG_STATE_HOME/KIVRAN"
status=0

# start: starts the program on the data file and focuses it; sets APP_PID and wid.
start() {
    "$WORK/bin/kivran" "$data" >>"$WORK/app.log" 2>&1 &
    APP_PID=$!
    wid=$(wait_for_window "$APP_PID" "^KIVRAN - .*data\.bin" 20) || {
        echo "no window titled with the file"
        start_failure
        exit 1
    }
    focus_window "$wid"
    wait_for_title "$wid" "KIVRAN - $data" 10 || { echo "unexpected title: $(xdotool getwindowname "$wid")"; exit 1; }
}

# jump_menu KEY: runs the item of the Jump/Search menu whose access key is KEY.
jump_menu() {
    _jm_before=$(visible_windows "$APP_PID")
    xdotool key alt+j
    wait_for_more_windows "$APP_PID" "$_jm_before" 10 || { echo "the Jump/Search menu did not open"; exit 1; }
    xdotool key "$1"
    wait_for_fewer_windows "$APP_PID" "$_jm_before" 10 || { echo "the menu did not close"; exit 1; }
}

# quit: File > Exit, and waits for the program to end.
quit() {
    _q_before=$(visible_windows "$APP_PID")
    xdotool key alt+f
    wait_for_more_windows "$APP_PID" "$_q_before" 10 || { echo "the File menu did not open"; exit 1; }
    xdotool key x
    wait_for_exit "$APP_PID" 15 || { echo "File > Exit did not end the program"; exit 1; }
    APP_PID=""
}

start
# Marks at offsets 2 and 5.
xdotool key Right Right
jump_menu m
xdotool key Right Right Right
jump_menu m
settle "$APP_PID" || { echo "the program did not answer"; exit 1; }
quit

record=$(ls "$state"/*.kvrmarks 2>/dev/null)
if [ "$(echo "$record" | grep -c .)" -ne 1 ]; then
    echo "expected one kept mark record in $state, found: $(ls -la "$state" 2>&1)"
    exit 1
fi
if [ "$(sed -n 2p "$record")" != "$(realpath "$data")" ] ||
    [ "$(tail -n +3 "$record" | cut -f1 | tr '\n' ' ')" != "00000002 00000005 " ]; then
    echo "the record does not name the file and its two marks:"
    cat "$record"
    status=1
fi

# Restored on the next start: from the top, Next Mark leads to 2, then to 5; the typed bytes land there.
start
jump_menu n
xdotool key a a
jump_menu n
xdotool key b b
xdotool key ctrl+s
if ! expect_bytes "$data" 10 00 01 aa 03 04 bb 06 07 08 09 0a 0b 0c 0d 0e 0f; then
    echo "Next Mark did not lead to the kept marks at 2 and 5"
    status=1
fi
wait_for_title "$wid" "KIVRAN - $data" 10 || { echo "not saved: $(xdotool getwindowname "$wid")"; exit 1; }
quit

# The file shrinks to four bytes: the mark at 5 lies past its end and is dropped; 2 stays.
write_bytes "$data" 10 11 12 13
start
jump_menu n
xdotool key c c
jump_menu n
xdotool key d d
xdotool key ctrl+s
if ! expect_bytes "$data" 10 10 11 cc dd; then
    echo "after the file shrank, the kept mark at 2 is not where Next Mark leads"
    status=1
fi
wait_for_title "$wid" "KIVRAN - $data" 10 || { echo "not saved: $(xdotool getwindowname "$wid")"; exit 1; }
quit
if [ "$(tail -n +3 "$(ls "$state"/*.kvrmarks)" | cut -f1 | tr '\n' ' ')" != "00000002 " ]; then
    echo "the record should hold only the mark at 2 now:"
    cat "$state"/*.kvrmarks
    status=1
fi
exit $status
