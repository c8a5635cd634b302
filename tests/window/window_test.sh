#!/bin/bash
# The real window under a private Xvfb: what the viewer and the machine can do to it.
#
#   window_test.sh CASE SHOW PROBE
#
# CASE is one of the cases below; SHOW the program, PROBE the x11_probe helper. Each case starts its
# own X server (so nothing depends on a display being set), plays the show in it, does one thing to it
# and checks how the program takes it. Times are in real seconds from the window's appearance.
set -u
case_name=$1
show=$2
probe=$3

work=$(mktemp -d)
xvfb_pid=""
runner_pid=""
show_pid=""
silent_pid=""

fail() {
    echo "FAIL ($case_name): $*" >&2
    for f in "$work"/show.err "$work"/show.out; do
        [ -s "$f" ] && { echo "--- $(basename "$f"):" >&2; head -c 4000 "$f" >&2; }
    done
    exit 1
}

cleanup() {
    [ -n "$show_pid" ] && kill -KILL "$show_pid" 2>/dev/null
    [ -n "$runner_pid" ] && wait "$runner_pid" 2>/dev/null
    [ -n "$silent_pid" ] && kill "$silent_pid" 2>/dev/null
    # A server stopped by a case must go on to take its SIGTERM.
    [ -n "$xvfb_pid" ] && kill -CONT "$xvfb_pid" 2>/dev/null && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# start_x [SCREEN [XVFB ARGUMENTS...]]
start_x() {
    local screen=${1:-1280x1024}
    shift $(($# > 0 ? 1 : 0))
    Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset "$@" 3>"$work/display" 2>"$work/xvfb.err" &
    xvfb_pid=$!
    for _ in $(seq 200); do
        [ -s "$work/display" ] && grep -q . "$work/display" && break
        sleep 0.05
    done
    [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.err")"
    export DISPLAY=":$(head -1 "$work/display")"
}

# Plays the show under a parent that writes down how it ended: "exit N" or "signal N", so a clean
# exit with 128 + N can be told from a death by signal N.
start_show() {
    perl -MPOSIX -e '
        my $pid = fork() // die "fork: $!";
        if ($pid == 0) {
            if ($ENV{CLOSED_STANDARD_DESCRIPTORS}) { POSIX::close($_) for 0 .. 2; }
            exec(@ARGV) or exit 127;
        }
        open(my $f, ">", "$ENV{WORK}/show.pid.new") or die; print $f "$pid\n"; close $f;
        rename("$ENV{WORK}/show.pid.new", "$ENV{WORK}/show.pid");
        waitpid($pid, 0);
        my $s = $?;
        open($f, ">", "$ENV{WORK}/end.new") or die;
        print $f (($s & 127) ? "signal " . ($s & 127) : "exit " . ($s >> 8)), "\n"; close $f;
        rename("$ENV{WORK}/end.new", "$ENV{WORK}/end");
    ' "$show" </dev/null >"$work/show.out" 2>"$work/show.err" &
    runner_pid=$!
    for _ in $(seq 200); do [ -s "$work/show.pid" ] && break; sleep 0.01; done
    show_pid=$(cat "$work/show.pid")
    [ "${1:-}" = no_window ] && return
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vorkandelita$' 2>/dev/null | head -1)
    [ -n "$window" ] || fail "no window titled Vorkandelita appeared"
    started=$(now_ms)
    xdotool mousemove --window "$window" 100 100 windowfocus --sync "$window" 2>/dev/null
}

# Sleeps until SECONDS after the window appeared.
at() {
    local due=$(($(echo "$1" | awk '{printf "%d", $1 * 1000}') + started))
    local wait_ms=$((due - $(now_ms)))
    [ "$wait_ms" -gt 0 ] && sleep "$(awk -v ms="$wait_ms" 'BEGIN{printf "%.3f", ms / 1000}')"
}

key() { xdotool key --clearmodifiers "$@"; }

still_running() {
    [ -e "$work/end" ] && fail "the show ended by itself ($(cat "$work/end")) before $1"
    return 0
}

# Waits up to LIMIT seconds for the show to end; sets `ending` to "exit N"/"signal N" and `took_ms`.
await_end() {
    local limit_ms=$(awk -v s="$1" 'BEGIN{printf "%d", s * 1000}')
    local from=$2
    while [ ! -e "$work/end" ]; do
        [ $(($(now_ms) - from)) -gt "$limit_ms" ] && fail "still running ${1}s after $3"
        sleep 0.005
    done
    took_ms=$(($(now_ms) - from))
    ending=$(cat "$work/end")
    show_pid=""
}

# Sends SIGNAL (a name) to the show and expects it to end with 128 + its number, not by the signal.
stop_and_check() {
    local from number
    from=$(now_ms)
    kill -s "$1" "$show_pid"
    await_end 5 "$from" "SIG$1 ($2)"
    number=$(kill -l "$1")
    [ "$ending" = "exit $((128 + number))" ] || fail "SIG$1 ($2) ended the show with '$ending', not exit $((128 + number))"
    echo "SIG$1 ($2): $ending after ${took_ms} ms"
}

# A display that accepts connections and never answers, on an abstract socket (no file is left behind);
# sets `silent_display` to its number and `silent_pid`, and writes a line to $work/silent.log for each
# connection.
start_silent_display() {
    python3 -c '
import os, random, socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
for n in random.sample(range(2000, 9000), 200):
    try:
        s.bind("\0/tmp/.X11-unix/X%d" % n)
        break
    except OSError:
        pass
s.listen(8)
print(n, flush=True)
held = []
log = open(sys.argv[1], "a")
while True:
    c, _ = s.accept()
    held.append(c)
    print("accepted", file=log, flush=True)
' "$work/silent.log" >"$work/silent.number" &
    silent_pid=$!
    for _ in $(seq 200); do [ -s "$work/silent.number" ] && break; sleep 0.05; done
    silent_display=$(cat "$work/silent.number")
    [ -n "$silent_display" ] || fail "the silent display did not start"
}

# Closes the window as a window manager does, and expects exit 0. How long the end took is printed as a
# figure, not checked: a loaded machine (a sanitizer build beside other tests) stretches it past any
# tight bound, while a show that does not end at all still fails the wait's limit.
# With WINDOW_TEST_SNAPS set to a directory, the picture just before the close is kept there (XWD) for
# a person to look at.
close_and_check() {
    still_running "the close"
    [ -n "${WINDOW_TEST_SNAPS:-}" ] && xwd -silent -id "$window" >"$WINDOW_TEST_SNAPS/$case_name.xwd"
    local from
    from=$(now_ms)
    "$probe" close "$window" || fail "could not send the close request"
    await_end 5 "$from" "the close"
    [ "$ending" = "exit 0" ] || fail "closing the window ended the show with '$ending', not exit 0"
    [ -s "$work/show.err" ] && fail "the show wrote to stderr on a close"
    echo "closed: $ending after ${took_ms} ms"
}

# The keys that lead from one scene into the next; any key but "?" ends a waiting phase.
to_marquee() { at 1.5; key x; }
to_flight() { to_marquee; at 2.5; key x; }
to_beam() { to_flight; at 4.5; key B; }
to_walk() { to_beam; at 6; key x; }
to_last_line() { to_walk; at 7.5; key x; }
to_drift() { to_last_line; at 8.5; key x; }

export WORK=$work
case "$case_name" in
no_display)
    # No X server and no Wayland: one clear line and status 1.
    env -u DISPLAY -u WAYLAND_DISPLAY "$show" </dev/null >"$work/show.out" 2>"$work/show.err"
    status=$?
    [ "$status" -eq 1 ] || fail "exit status $status without a display, not 1"
    [ "$(wc -l <"$work/show.err")" -eq 1 ] || fail "stderr is not one line"
    grep -q '^vorkandelita: .*display' "$work/show.err" || fail "stderr does not say the display is missing"
    # A display that is named but not there is just as clear.
    env -u WAYLAND_DISPLAY DISPLAY=:987 "$show" </dev/null >"$work/show.out" 2>"$work/show.err"
    status=$?
    [ "$status" -eq 1 ] || fail "exit status $status with an unreachable display, not 1"
    [ "$(wc -l <"$work/show.err")" -eq 1 ] || fail "stderr is not one line for an unreachable display"
    cat "$work/show.err"
    ;;
scaled_and_sharp)
    start_x
    start_show
    info=$(xwininfo -id "$window")
    echo "$info" | grep -q '"Vorkandelita"' || fail "window title is not Vorkandelita"
    echo "$info" | grep -q 'Width: 1280$' || fail "window is not 1280 wide: $info"
    echo "$info" | grep -q 'Height: 960$' || fail "window is not 960 high: $info"
    xprop -id "$window" -notype 32c _NET_WM_ICON | grep -q '^_NET_WM_ICON = 64, 64, ' || fail "the window has no 64x64 icon"
    at 3
    "$probe" picture "$window" 2 || fail "the picture at 2x is not sharp whole blocks"
    # Resized by hand, the picture keeps the largest whole factor that fits, centred between black bars.
    xdotool windowmove "$window" 0 0 windowsize "$window" 1280 1024
    at 4.5
    "$probe" picture "$window" 2 || fail "the 1280x1024 window does not centre the 2x picture between black bars"
    # At 1200x1000 a whole factor would leave the picture at 1x, 53 % of the width: it is fitted instead.
    xdotool windowsize "$window" 1200 1000
    at 6
    "$probe" fitted "$window" 0 50 1200 900 || fail "the 1200x1000 window does not fit the picture to its width"
    close_and_check
    ;;
without_shared_memory)
    # A server without MIT-SHM (as across a network): the picture reaches the window all the same, also
    # after a resize.
    start_x 1280x1024 -extension MIT-SHM
    xdpyinfo -queryExtensions | grep -q MIT-SHM && fail "the X server still offers MIT-SHM"
    start_show
    at 3
    "$probe" picture "$window" 2 || fail "the picture at 2x is not sharp whole blocks without MIT-SHM"
    xdotool windowmove "$window" 0 0 windowsize "$window" 1200 1000
    at 4.5
    "$probe" fitted "$window" 0 50 1200 900 || fail "the resized window's picture is not fitted without MIT-SHM"
    close_and_check
    ;;
scaled_large_screen)
    # On a 2048x1536 screen the largest whole factor is 3.
    start_x 2048x1536
    start_show
    xwininfo -id "$window" | grep -q 'Width: 1920$' || fail "window is not 1920 wide on a 2048x1536 screen"
    at 3
    "$probe" picture "$window" 3 || fail "the picture at 3x is not sharp whole blocks"
    close_and_check
    ;;
close_monsters) start_x; start_show; at 1.5; close_and_check ;;
close_marquee) start_x; start_show; to_marquee; at 2.5; close_and_check ;;
close_credit) start_x; start_show; to_marquee; at 2.5; key question; at 3.5; close_and_check ;;
close_flight) start_x; start_show; to_flight; at 4.5; close_and_check ;;
close_approach) start_x; start_show; to_flight; at 4.5; key Escape; at 4.8; close_and_check ;;
close_beam) start_x; start_show; to_beam; at 5.5; close_and_check ;;
close_walk) start_x; start_show; to_walk; at 7.5; close_and_check ;;
close_last_line) start_x; start_show; to_last_line; at 8.5; close_and_check ;;
close_drift) start_x; start_show; to_drift; at 9.5; close_and_check ;;
signal_TERM | signal_INT | signal_HUP)
    # The show is busy drawing monsters when the signal comes; it must end at once with 128 + signal.
    signal=${case_name#signal_}
    start_x
    start_show
    at 2
    still_running "the signal"
    stop_and_check "$signal" "drawing the monsters"
    ;;
signals_silent_display)
    # The display accepts the connection and never answers: the show is stuck in SDL's start-up, and
    # each stop signal must still end it.
    start_silent_display
    export DISPLAY=":$silent_display"
    for signal in INT TERM HUP; do
        : >"$work/silent.log"
        rm -f "$work/end" "$work/show.pid"
        start_show no_window
        for _ in $(seq 400); do [ -s "$work/silent.log" ] && break; sleep 0.05; done
        [ -s "$work/silent.log" ] || fail "the show did not connect to the silent display"
        sleep 0.3
        still_running "SIG$signal at start-up"
        stop_and_check "$signal" "at start-up on a display that never answers"
        wait "$runner_pid"
    done
    kill "$silent_pid"
    ;;
signal_server_stopped)
    # The X server stops (SIGSTOP) during the flight; the show soon waits on it for ever.
    start_x
    start_show
    to_flight
    at 4.5
    kill -STOP "$xvfb_pid"
    sleep 1
    still_running "SIGINT while the X server is stopped"
    stop_and_check INT "while the X server is stopped"
    kill -CONT "$xvfb_pid"
    ;;
two_signals)
    # SIGINT and SIGTERM one right after the other: the first decides the status, the second must not
    # end the process by its default action.
    start_x
    start_show
    at 2
    still_running "the signals"
    from=$(now_ms)
    kill -s INT "$show_pid"
    kill -s TERM "$show_pid"
    await_end 5 "$from" "SIGINT and SIGTERM"
    [ "$ending" = "exit 130" ] || fail "SIGINT then SIGTERM ended the show with '$ending', not exit 130"
    echo "SIGINT + SIGTERM: $ending after ${took_ms} ms"
    ;;
closed_descriptors)
    # Started with 0, 1 and 2 closed: they are opened on /dev/null before the display connection is
    # made, so nothing the program writes can go into the X protocol stream.
    start_x
    CLOSED_STANDARD_DESCRIPTORS=1 start_show
    for fd in 0 1 2; do
        target=$(readlink "/proc/$show_pid/fd/$fd")
        [ "$target" = /dev/null ] || fail "descriptor $fd is '$target', not /dev/null"
    done
    to_marquee
    at 2.5
    close_and_check
    ;;
display_dies)
    # The X server is killed under the show while it waits in the marquee.
    start_x
    start_show
    to_marquee
    at 3
    still_running "the X server died"
    from=$(now_ms)
    kill -KILL "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
    await_end 5 "$from" "the X server died"
    case "$ending" in
    "exit 0" | signal*) fail "losing the display ended the show with '$ending'" ;;
    esac
    grep -q '^vorkandelita: .*display' "$work/show.err" || fail "no clear message on losing the display"
    echo "display killed: $ending after ${took_ms} ms: $(cat "$work/show.err")"
    ;;
key_flood)
    # Thousands of keys while the saucer flies: printable, non-ASCII, every scan key the show maps,
    # and keys with no meaning. None of them is "B" or Escape, so the flight must go on, and the show
    # must still answer a close.
    start_x
    start_show
    to_flight
    at 4.5
    text=$(printf 'aZ09 ;xq%.0s' $(seq 300))
    xdotool type --delay 0 "$text"
    xdotool type --delay 0 "ąčęėįšųūž€ßéñ日本"
    scan_keys="Up Down Left Right Home End Prior Next Insert Delete F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12 Tab BackSpace Return KP_Enter"
    for _ in $(seq 40); do key $scan_keys Shift_L Caps_Lock Caps_Lock Control_L Super_L Menu; done
    # Alt+Enter changes only the window, twice back to where it was.
    key alt+Return alt+Return
    at 12
    still_running "the close after the flood"
    "$probe" picture "$window" 2 || fail "the flight's picture is not whole after the flood"
    close_and_check
    ;;
huge_window | huge_window_without_shared_memory)
    # Resized to 32000 x 32000: the window comes back within 8K, the picture sharp at the largest whole
    # factor there (9x), and the program's memory stays what such a window needs (the picture at 8K is
    # 130 MB), not the gigabytes of one 32000 pixels square; through a shared image and through SDL's
    # surface alike.
    if [ "$case_name" = huge_window ]; then start_x 7680x4320; else start_x 7680x4320 -extension MIT-SHM; fi
    start_show
    at 2
    xdotool windowmove "$window" 0 0 windowsize "$window" 32000 32000
    for _ in $(seq 100); do
        size=$(xwininfo -id "$window" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')
        [ "$size" = 7680x4320 ] && break
        sleep 0.05
    done
    [ "$size" = 7680x4320 ] || fail "the window resized to 32000x32000 is $size, not 7680x4320"
    at 4
    still_running "the check of the huge window"
    "$probe" picture "$window" 9 || fail "the picture in the 7680x4320 window is not sharp at 9x"
    peak=$(awk '/VmHWM/ {print $2}' "/proc/$show_pid/status")
    echo "peak memory ${peak} kB"
    [ "$peak" -lt 1000000 ] || fail "the program took ${peak} kB at its peak"
    close_and_check
    ;;
sharp_fit_small_screen)
    # A 1366x768 laptop screen: 1x would leave the picture at 62 % of the height, so the window is as
    # high as the screen and the picture fitted to it; in full screen it lies between bars at the sides.
    start_x 1366x768
    start_show
    info=$(xwininfo -id "$window")
    echo "$info" | grep -q 'Width: 1024$' && echo "$info" | grep -q 'Height: 768$' || fail "the window is not 1024x768: $info"
    at 3
    "$probe" fitted "$window" 0 0 1024 768 || fail "the picture does not fill the 1024x768 window"
    key alt+Return
    for _ in $(seq 100); do xwininfo -id "$window" | grep -q 'Width: 1366$' && break; sleep 0.05; done
    at 4.5
    "$probe" fitted "$window" 171 0 1024 768 || fail "the full-screen picture is not fitted between bars"
    close_and_check
    ;;
fullscreen_without_wm)
    # No window manager runs on the server: Alt+Enter still covers the screen, the picture sharp on it
    # and the pointer hidden over it, and Alt+Enter again brings the window back as it was.
    start_x
    start_show
    [ "$("$probe" pointer "$window")" = shown ] || fail "the pointer is hidden over the window"
    key alt+Return
    for _ in $(seq 100); do
        xwininfo -id "$window" | grep -q 'Width: 1280$' && xwininfo -id "$window" | grep -q 'Height: 1024$' && break
        sleep 0.05
    done
    info=$(xwininfo -id "$window")
    echo "$info" | grep -q 'Height: 1024$' || fail "Alt+Enter did not cover the 1280x1024 screen: $info"
    echo "$info" | grep -q 'Absolute upper-left Y:  0$' || fail "the full-screen window is not at the top: $info"
    sleep 0.5
    "$probe" picture "$window" 2 || fail "the full-screen picture is not 2x between black bars"
    [ "$("$probe" pointer "$window")" = hidden ] || fail "the pointer shows over the full-screen picture"
    key alt+Return
    for _ in $(seq 100); do xwininfo -id "$window" | grep -q 'Height: 960$' && break; sleep 0.05; done
    xwininfo -id "$window" | grep -q 'Height: 960$' || fail "Alt+Enter again did not bring back the 1280x960 window"
    [ "$("$probe" pointer "$window")" = shown ] || fail "the pointer stays hidden over the window"
    close_and_check
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "passed: $case_name"
