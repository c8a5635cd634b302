#!/bin/bash
# The real window under a private Xvfb: what the viewer and the machine can do to it.
#
#   window_test.sh CASE SHOW PROBE KEY_WORDS RENDERER
#
# CASE is one of the cases below; SHOW the program, PROBE the x11_probe helper, KEY_WORDS the build's
# key_words (the words of the window's titles), RENDERER the headless renderer. Each case starts its
# own X server (so nothing depends on a display being set), plays the show in it, does one thing to it
# and checks how the program takes it. Times are in real seconds from the window's appearance.
set -u
case_name=$1
show=$2
probe=$3
key_words=${4:-}
renderer=${5:-}

work=$(mktemp -d)
xvfb_pid=""
runner_pid=""
show_pid=""
silent_pid=""
titles_pid=""
mounted=""

fail() {
    echo "FAIL ($case_name): $*" >&2
    for f in "$work"/show.err "$work"/show.out; do
        [ -s "$f" ] && { echo "--- $(basename "$f"):" >&2; head -c 4000 "$f" >&2; }
    done
    exit 1
}

cleanup() {
    [ -n "$show_pid" ] && kill -KILL "$show_pid" 2>/dev/null
    [ -n "$titles_pid" ] && kill "$titles_pid" 2>/dev/null
    [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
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

# The program's arguments, none unless a case sets them.
show_args=()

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
    ' "$show" "${show_args[@]}" </dev/null >"$work/show.out" 2>"$work/show.err" &
    runner_pid=$!
    for _ in $(seq 200); do [ -s "$work/show.pid" ] && break; sleep 0.01; done
    show_pid=$(cat "$work/show.pid")
    [ "${1:-}" = no_window ] && return
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vorkandelita( |$)' 2>/dev/null | head -1)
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

# The probe's check of the window's picture (picture or fitted), tried again for up to 5 s until it
# passes: on a loaded machine the program may draw a resized window later than the case's moment, and a
# picture caught half drawn is not yet whole. A picture that stays wrong still fails.
picture_soon() {
    local deadline=$(($(now_ms) + 5000))
    until "$probe" "$@" >"$work/probe.out" 2>&1; do
        if [ "$(now_ms)" -ge "$deadline" ]; then
            cat "$work/probe.out"
            return 1
        fi
        sleep 0.2
    done
    cat "$work/probe.out"
}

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

# The window's title while SCENE plays ("title", "flight", "beam", "closing", "drift"), or while paused
# ("paused"), in the words of the program's table.
title_of() {
    local line
    if [ "$1" = paused ]; then line=$("$key_words" paused); else line=$("$key_words" line "$1"); fi
    if [ -n "$line" ]; then printf 'Vorkandelita \342\200\224 %s\n' "$line"; else echo Vorkandelita; fi
}

# Writes down every title the window shows from now on, for SECONDS, into $work/titles: "MS TITLE" a line.
watch_titles() {
    "$probe" titles "$window" "$1" >"$work/titles" &
    titles_pid=$!
}

# The wall-clock millisecond at which the window's title first became TITLE (after skipping SKIP earlier
# times it did), waiting up to LIMIT seconds; fails when it does not.
await_title() {
    local title=$1 limit_ms=$(($2 * 1000)) skip=${3:-0} from at
    from=$(now_ms)
    while :; do
        at=$(awk -v t="$title" -v skip="$skip" '{ ms = $1; sub(/^[0-9]+ /, ""); if ($0 == t && skip-- == 0) { print ms; exit } }' "$work/titles")
        [ -n "$at" ] && { echo "$at"; return; }
        [ $(($(now_ms) - from)) -gt "$limit_ms" ] && fail "the title never became '$title': $(cat "$work/titles")"
        sleep 0.02
    done
}

# Sleeps until the wall-clock millisecond MS.
until_ms() {
    local wait_ms=$(($1 - $(now_ms)))
    [ "$wait_ms" -gt 0 ] && sleep "$(awk -v ms="$wait_ms" 'BEGIN{printf "%.3f", ms / 1000}')"
    return 0
}

# The beam, paused for about 3 s by PAUSE and ended by GO_ON (commands), must still last its 10 s of show
# time: about 13 s of real time from its first title to the closing scene's. A show key typed during the
# pause is the viewer's and must be dropped, or it would end the beam as soon as the pause ends.
beam_paused_by() {
    start_x
    start_show
    watch_titles 60
    to_beam
    local beam paused back closing
    beam=$(await_title "$(title_of beam)" 20)
    until_ms $((beam + 2000))
    still_running "the pause"
    eval "$1"
    paused=$(await_title "$(title_of paused)" 2)
    until_ms $((beam + 3500))
    key x
    until_ms $((beam + 5000))
    eval "$2"
    back=$(await_title "$(title_of beam)" 2 1)
    closing=$(await_title "$(title_of closing)" 20)
    echo "beam at $beam ms; paused after $((paused - beam)) ms for $((back - paused)) ms; closing after $((closing - beam)) ms"
    [ $((back - paused)) -ge 2700 ] || fail "the pause lasted only $((back - paused)) ms"
    [ $((closing - beam)) -ge 12600 ] || fail "the beam lasted $((closing - beam)) ms with a 3 s pause, not 10 s of show time"
    [ $((closing - beam)) -le 14500 ] || fail "the beam lasted $((closing - beam)) ms: the pause was counted twice"
    close_and_check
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
    # The title names the show and the keys of the scene playing.
    for _ in $(seq 100); do [ "$("$probe" title "$window")" = "$(title_of title)" ] && break; sleep 0.02; done
    [ "$("$probe" title "$window")" = "$(title_of title)" ] || fail "window title is '$("$probe" title "$window")', not '$(title_of title)'"
    echo "$info" | grep -q 'Width: 1280$' || fail "window is not 1280 wide: $info"
    echo "$info" | grep -q 'Height: 960$' || fail "window is not 960 high: $info"
    xprop -id "$window" -notype 32c _NET_WM_ICON | grep -q '^_NET_WM_ICON = 64, 64, ' || fail "the window has no 64x64 icon"
    at 3
    picture_soon picture "$window" 2 || fail "the picture at 2x is not sharp whole blocks"
    # Resized by hand, the picture keeps the largest whole factor that fits, centred between black bars.
    xdotool windowmove "$window" 0 0 windowsize "$window" 1280 1024
    at 4.5
    picture_soon picture "$window" 2 || fail "the 1280x1024 window does not centre the 2x picture between black bars"
    # At 1200x1000 a whole factor would leave the picture at 1x, 53 % of the width: it is fitted instead.
    xdotool windowsize "$window" 1200 1000
    at 6
    picture_soon fitted "$window" 0 50 1200 900 || fail "the 1200x1000 window does not fit the picture to its width"
    close_and_check
    ;;
without_shared_memory)
    # A server without MIT-SHM (as across a network): the picture reaches the window all the same, also
    # after a resize.
    start_x 1280x1024 -extension MIT-SHM
    xdpyinfo -queryExtensions | grep -q MIT-SHM && fail "the X server still offers MIT-SHM"
    start_show
    at 3
    picture_soon picture "$window" 2 || fail "the picture at 2x is not sharp whole blocks without MIT-SHM"
    xdotool windowmove "$window" 0 0 windowsize "$window" 1200 1000
    at 4.5
    picture_soon fitted "$window" 0 50 1200 900 || fail "the resized window's picture is not fitted without MIT-SHM"
    close_and_check
    ;;
scaled_large_screen)
    # On a 2048x1536 screen the largest whole factor is 3.
    start_x 2048x1536
    start_show
    xwininfo -id "$window" | grep -q 'Width: 1920$' || fail "window is not 1920 wide on a 2048x1536 screen"
    at 3
    picture_soon picture "$window" 3 || fail "the picture at 3x is not sharp whole blocks"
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
    picture_soon picture "$window" 2 || fail "the flight's picture is not whole after the flood"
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
    picture_soon picture "$window" 9 || fail "the picture in the 7680x4320 window is not sharp at 9x"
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
    picture_soon fitted "$window" 0 0 1024 768 || fail "the picture does not fill the 1024x768 window"
    key alt+Return
    for _ in $(seq 100); do xwininfo -id "$window" | grep -q 'Width: 1366$' && break; sleep 0.05; done
    at 4.5
    picture_soon fitted "$window" 171 0 1024 768 || fail "the full-screen picture is not fitted between bars"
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
    picture_soon picture "$window" 2 || fail "the full-screen picture is not 2x between black bars"
    [ "$("$probe" pointer "$window")" = hidden ] || fail "the pointer shows over the full-screen picture"
    key alt+Return
    for _ in $(seq 100); do xwininfo -id "$window" | grep -q 'Height: 960$' && break; sleep 0.05; done
    xwininfo -id "$window" | grep -q 'Height: 960$' || fail "Alt+Enter again did not bring back the 1280x960 window"
    [ "$("$probe" pointer "$window")" = shown ] || fail "the pointer stays hidden over the window"
    close_and_check
    ;;
fullscreen_f11)
    # F11 switches to full screen and back, as Alt+Enter does, and is no key of the show: pressed in the
    # beam, which any key ends, it leaves the beam to its 10 s.
    start_x
    start_show
    watch_titles 60
    to_beam
    beam=$(await_title "$(title_of beam)" 20)
    until_ms $((beam + 1000))
    key F11
    for _ in $(seq 100); do xwininfo -id "$window" | grep -q 'Height: 1024$' && break; sleep 0.05; done
    info=$(xwininfo -id "$window")
    echo "$info" | grep -q 'Width: 1280$' && echo "$info" | grep -q 'Height: 1024$' || fail "F11 did not cover the screen: $info"
    sleep 0.5
    picture_soon picture "$window" 2 || fail "the full-screen picture is not 2x between black bars"
    [ "$("$probe" pointer "$window")" = hidden ] || fail "the pointer shows over the full-screen picture"
    key F11
    for _ in $(seq 100); do xwininfo -id "$window" | grep -q 'Height: 960$' && break; sleep 0.05; done
    xwininfo -id "$window" | grep -q 'Height: 960$' || fail "F11 again did not bring back the 1280x960 window"
    until_ms $((beam + 8000))
    [ "$("$probe" title "$window")" = "$(title_of beam)" ] || fail "F11 reached the show: the beam ended early ($(cat "$work/titles"))"
    close_and_check
    ;;
pause_beam) beam_paused_by "key Pause" "key ctrl+p" ;;
minimised_pause)
    # Unmapped, as a window manager does to a minimised window, the window pauses by itself; mapped
    # again, it goes on.
    beam_paused_by 'xdotool windowunmap --sync "$window"' \
        'xdotool windowmap --sync "$window"; xdotool windowfocus --sync "$window" 2>/dev/null'
    ;;
save_picture)
    # Ctrl+S saves the picture on show into the pictures folder that user-dirs.dirs names, equal to the
    # renderer's picture of the same run (the start time pinned, so the seed is the same), never through
    # a link planted under its name; into a read-only folder it fails, says so, and the show goes on.
    mkdir -p "$work/home/my pictures" "$work/config" "$work/ro"
    export HOME="$work/home" XDG_CONFIG_HOME="$work/config" TZ=UTC VORKANDELITA_TEST_START_SECONDS=43200
    echo 'XDG_PICTURES_DIR="$HOME/my pictures"' >"$work/config/user-dirs.dirs"
    pictures="$work/home/my pictures"
    now=$(date +%s)
    for s in $(seq "$now" $((now + 240))); do
        ln -s "$work/victim" "$pictures/vorkandelita-$(date -d "@$s" +%Y-%m-%d-%H%M%S).png"
    done
    umask 027
    start_x
    start_show
    watch_titles 240
    # The monsters end by themselves after about 37 s of show time (later where drawing is slow, as under
    # the sanitizers); then the title is printed and the marquee sways until a key. Its pictures, step by
    # step, are the same in every run of the same seed. The text's colour is the title's own palette's
    # (attribute 9, red 19, green 19, blue 23 of 63), not the one the window began with.
    for _ in $(seq 1500); do
        still_running "the marquee"
        "$probe" title-text "$window" 2 4d4d5d && break
        sleep 0.1
    done
    "$probe" title-text "$window" 2 4d4d5d || fail "the title's text never appeared in its colour"
    echo "the title's text appeared $(( ($(now_ms) - started) / 1000 )) s after the window"
    key Pause
    await_title "$(title_of paused)" 5 >/dev/null
    key ctrl+s
    for _ in $(seq 100); do grep -q 'saved the picture' "$work/show.err" && break; sleep 0.05; done
    grep -q '^vorkandelita: saved the picture as ' "$work/show.err" || fail "stderr does not name the saved picture"
    saved=$(sed -n '1s/^vorkandelita: saved the picture as //p' "$work/show.err")
    echo "saved: $saved"
    [ -f "$saved" ] && [ ! -L "$saved" ] || fail "'$saved' is not a file of its own"
    case "$saved" in "$pictures"/vorkandelita-????-??-??-??????-2.png) ;; *) fail "'$saved' is not the planted link's name with -2" ;; esac
    [ -e "$work/victim" ] && fail "the picture was written through the planted link"
    [ -L "${saved%-2.png}.png" ] || fail "the planted link was replaced"
    [ "$(stat -c %a "$saved")" = 640 ] || fail "the picture's mode is $(stat -c %a "$saved"), not 640 under umask 027"
    await_title "Vorkandelita $(printf '\342\200\224') saved $(basename "$saved")" 3 >/dev/null
    [ -z "$(find "$pictures" -name '.*')" ] || fail "a temporary file was left: $(ls -a "$pictures")"
    # Two more pictures, a moment apart, paused again each time: on a loaded machine the window may show
    # a picture the renderer never presents (one drawn half, when the drawing falls behind real time), but
    # not three times running.
    for _ in 1 2; do
        key Pause
        sleep 0.4
        key Pause
        sleep 0.3
        key ctrl+s
        sleep 0.3
    done
    saved_after=$(( ($(now_ms) - started) / 1000 + 2 ))
    for _ in $(seq 100); do [ "$(grep -c 'saved the picture' "$work/show.err")" -ge 3 ] && break; sleep 0.05; done
    [ "$(grep -c '^vorkandelita: saved the picture as ' "$work/show.err")" -eq 3 ] || fail "not three pictures saved"
    [ -z "$(find "$pictures" -name '.*')" ] || fail "a temporary file was left: $(ls -a "$pictures")"
    # The renderer's pictures of the swaying line, every 20 ms: one of them is a saved one, byte for byte.
    # The window's show is never ahead of the renderer's: its marquee began no earlier, so the step on show
    # when a picture was saved is one the renderer shows by the same time.
    mkdir "$work/frames"
    snaps=$(awk -v end="$saved_after" 'BEGIN { for (t = 36; t <= end; t += 0.02) printf "%s%.2f", (t > 36 ? "," : ""), t }')
    "$renderer" --start 12:00:00 --until $((saved_after + 1)) --snap "$snaps" --out "$work/frames" >/dev/null 2>"$work/render.err" ||
        fail "the renderer failed: $(cat "$work/render.err")"
    same=""
    while read -r picture; do
        for frame in "$work"/frames/*.png; do cmp -s "$frame" "$picture" && { same="$(basename "$picture") is the renderer's $(basename "$frame")"; break 2; }; done
    done <<EOF_SAVED
$(sed -n 's/^vorkandelita: saved the picture as //p' "$work/show.err")
EOF_SAVED
    [ -n "$same" ] || fail "no saved picture is one of the renderer's pictures of the marquee"
    echo "$same"
    # A read-only folder: one clear line, the reason in the title, and the show goes on.
    if [ "$(id -u)" = 0 ]; then
        mount -t tmpfs -o ro,size=64k tmpfs "$work/ro" || fail "cannot mount a read-only folder"
        mounted="$work/ro"
    else
        chmod a-w "$work/ro"
    fi
    echo "XDG_PICTURES_DIR=\"$work/ro\"" >"$work/config/user-dirs.dirs"
    key ctrl+s
    for _ in $(seq 100); do grep -q 'cannot save the picture' "$work/show.err" && break; sleep 0.05; done
    grep -q "^vorkandelita: cannot save the picture: .*$work/ro/vorkandelita-.*\.png: " "$work/show.err" ||
        fail "no line naming the file that could not be saved: $(cat "$work/show.err")"
    [ "$(grep -c 'cannot save' "$work/show.err")" -eq 1 ] || fail "not one line for the failure"
    for _ in $(seq 50); do grep -q ' cannot save the picture: ' "$work/titles" && break; sleep 0.05; done
    grep -q ' cannot save the picture: ' "$work/titles" || fail "the title did not say the picture could not be saved"
    [ -z "$(ls -A "$work/ro")" ] || fail "something was left in the read-only folder"
    sleep 2.5
    [ "$("$probe" title "$window")" = "$(title_of paused)" ] || fail "the title did not come back to the pause after 2 s"
    key Pause
    sleep 0.5
    still_running "the end"
    key ctrl+q
    from=$(now_ms)
    await_end 5 "$from" "Ctrl+Q"
    [ "$ending" = "exit 0" ] || fail "Ctrl+Q ended the show with '$ending'"
    ;;
quit_keys)
    # Ctrl+Q in the flight and Ctrl+W in the swaying line end the program as a close does: status 0 and
    # nothing on stderr.
    start_x
    for quit in ctrl+q ctrl+w; do
        rm -f "$work/end" "$work/show.pid"
        start_show
        if [ "$quit" = ctrl+q ]; then to_flight; at 4.5; else to_marquee; at 2.5; fi
        still_running "$quit"
        from=$(now_ms)
        key "$quit"
        await_end 5 "$from" "$quit"
        [ "$ending" = "exit 0" ] || fail "$quit ended the show with '$ending', not exit 0"
        [ -s "$work/show.err" ] && fail "$quit wrote to stderr"
        echo "$quit: $ending after ${took_ms} ms"
        wait "$runner_pid"
    done
    ;;
compose_table)
    # The locale's compose table is not read as the window opens (the show takes every character beyond
    # ASCII as one key with no code alike, and parsing that table was most of the program's start); a
    # table the user chose, by XCOMPOSEFILE or as ~/.XCompose, is read as before. Either way the keys
    # still type their text: "x", which reaches the show only as text, leads into the flight.
    command -v strace >/dev/null || fail "strace is missing"
    start_x
    export HOME=$work/home LC_ALL=C.UTF-8
    mkdir -p "$HOME"
    printf '<Multi_key> <a> <b> : "c"\n' >"$work/my-compose"
    # The bytes read from the files whose path matches PATTERN (an awk expression), in strace's record.
    bytes_read() {
        awk -v pattern="$1" '
            / openat\(/ && $NF >= 0 { split($0, q, "\""); if (q[2] ~ pattern) open[$1 " " $NF] = 1 }
            / read\(/ { fd = $2; sub(/^read\(/, "", fd); sub(/,.*/, "", fd); if (($1 " " fd) in open && $NF > 0) sum += $NF }
            / close\(/ { fd = $2; sub(/^close\(/, "", fd); sub(/\).*/, "", fd); delete open[$1 " " fd] }
            END { print sum + 0 }' "$work/opened"
    }
    real_show=$show
    show=strace
    # LeakSanitizer cannot run under a tracer; the other cases look for leaks.
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    for chosen in none variable home; do
        rm -f "$work/end" "$work/show.pid" "$work/opened" "$HOME/.XCompose"
        unset XCOMPOSEFILE
        [ "$chosen" = variable ] && export XCOMPOSEFILE=$work/my-compose
        [ "$chosen" = home ] && cp "$work/my-compose" "$HOME/.XCompose"
        show_args=(-f -qq -e trace=openat,read,close -o "$work/opened" "$real_show")
        start_show
        watch_titles 30
        to_flight
        await_title "$(title_of flight)" 10 >/dev/null
        kill "$titles_pid" 2>/dev/null
        titles_pid=""
        close_and_check
        wait "$runner_pid"
        system=$(bytes_read '^/usr/share/X11/locale/.*/Compose$')
        mine=$(bytes_read "^($work/my-compose|$HOME/.XCompose)\$")
        echo "$chosen: bytes read of the locale's compose table $system, of the user's $mine"
        [ "$system" -eq 0 ] || fail "the locale's compose table was read ($chosen)"
        if [ "$chosen" = none ]; then
            [ "$mine" -eq 0 ] || fail "a compose table of the user's was read where there is none"
        else
            [ "$mine" -gt 0 ] || fail "the user's compose table ($chosen) was not read"
        fi
    done
    ;;
start_again)
    # Ctrl+R in the flight starts a new show from the title in the same window and the same process,
    # which then plays on as the first did.
    start_x
    start_show
    watch_titles 60
    to_flight
    await_title "$(title_of flight)" 10 >/dev/null
    at 5
    key ctrl+r
    title=$(await_title "$(title_of title)" 5 1)
    [ "$(xdotool search --onlyvisible --name '^Vorkandelita( |$)' | head -1)" = "$window" ] || fail "the new show is not in the same window"
    kill -0 "$show_pid" 2>/dev/null || fail "the program ended"
    until_ms $((title + 1500))
    key x
    until_ms $((title + 2500))
    key x
    flight=$(await_title "$(title_of flight)" 10 1)
    until_ms $((flight + 1000))
    picture_soon picture "$window" 2 || fail "the new show's flight is not whole in the window"
    close_and_check
    ;;
replay_stopped)
    # Quitting a replay is a stop, not a mismatch: Ctrl+Q, a close and SIGTERM during a replay end with
    # their own status and say where the replay stopped; --keep beside --replay writes its file, which
    # is the show again when the replay ran to the kept end.
    start_x
    export XDG_STATE_HOME="$work/state"
    start_show
    to_flight
    at 4
    key ctrl+q
    await_end 5 "$(now_ms)" "Ctrl+Q in the first show"
    [ "$ending" = "exit 0" ] || fail "Ctrl+Q ended the first show with '$ending'"
    wait "$runner_pid"
    kept="$work/kept.json"
    cp "$work/state/vorkandelita/last-show.json" "$kept"
    total=$(sed -n 's/.*"presents": \([0-9]*\).*/\1/p' "$kept")
    grouped=$(echo "$total" | sed ':a; s/\B[0-9]\{3\}\>/,&/; ta')
    for how in ctrl+q close TERM; do
        rm -f "$work/end" "$work/show.pid"
        show_args=(--replay "$kept")
        start_show
        at 1.5
        still_running "$how in the replay"
        from=$(now_ms)
        case $how in
        ctrl+q) key ctrl+q; want="exit 0" ;;
        close) "$probe" close "$window"; want="exit 0" ;;
        TERM) kill -TERM "$show_pid"; want="exit 143" ;;
        esac
        await_end 5 "$from" "$how in the replay"
        [ "$ending" = "$want" ] || fail "$how in the replay ended it with '$ending', not $want"
        grep -q "did not match" "$work/show.err" && fail "$how in the replay was called a mismatch"
        grep -Eq "^vorkandelita: the replay was stopped at [0-9,]+ of $grouped pictures$" "$work/show.err" ||
            fail "$how in the replay did not say where it stopped: $(cat "$work/show.err")"
        echo "$how: $ending, $(cat "$work/show.err")"
        wait "$runner_pid"
    done
    rm -f "$work/end" "$work/show.pid"
    show_args=(--replay "$kept" --keep "$work/again.json")
    start_show
    await_end 60 "$(now_ms)" "the replay with --keep"
    [ "$ending" = "exit 0" ] || fail "the replay with --keep ended with '$ending'"
    grep -q "the replay matched" "$work/show.err" || fail "the replay did not match: $(cat "$work/show.err")"
    [ -f "$work/again.json" ] || fail "--keep beside --replay wrote no file"
    cmp -s "$kept" "$work/again.json" || fail "the file --keep wrote is not the replayed show: $(diff "$kept" "$work/again.json")"
    ;;
demo_title)
    # While the demo plays, the title says what the viewer's keys do then (any key ends it), through the
    # scenes the demo moves on to by itself, never the scenes' own keys.
    start_x
    show_args=(--demo)
    start_show
    watch_titles 60
    demo_line="Vorkandelita $(printf '\342\200\224') $("$key_words" demo)"
    await_title "$demo_line" 10 >/dev/null
    at 20
    still_running "the demo's key"
    kill "$titles_pid" 2>/dev/null
    titles_pid=""
    other=$(sed 's/^[0-9]* //' "$work/titles" | sort -u | grep -vxF -e "$demo_line" -e Vorkandelita)
    [ -z "$other" ] || fail "the demo's title also said: $other"
    from=$(now_ms)
    key x
    await_end 5 "$from" "a key in the demo"
    [ "$ending" = "exit 0" ] || fail "a key ended the demo with '$ending', not exit 0"
    ;;
titles_follow_scenes)
    # The title names each scene's keys as the scene begins, and none in the drift, which reads none.
    start_x
    start_show
    watch_titles 60
    to_drift
    from=$(now_ms)
    await_end 30 "$from" "the drift"
    [ "$ending" = "exit 0" ] || fail "the show ended with '$ending'"
    sleep 0.2
    kill "$titles_pid" 2>/dev/null
    titles_pid=""
    seen=$(sed 's/^[0-9]* //' "$work/titles" | uniq | sed '1{/^Vorkandelita$/d}')
    expected=$(for scene in title flight beam closing drift; do title_of "$scene"; done)
    [ "$seen" = "$expected" ] || fail "the titles were:
$seen
not:
$expected"
    echo "$seen"
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "passed: $case_name"
