# Sourced by the scripts that run Windows programs under wine: a throw-away prefix with its own
# server, removed on exit; "SKIP: ..." and status 77 where wine cannot start.
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
ms() { echo $(($(date +%s%N) / 1000000)); }

# Wait for a condition, up to a bound, instead of sleeping in place of the event.
poll() { # tries command...
    local tries=$1
    shift
    for ((i = 0; i < tries; i++)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}
wait_for() { # what tries command...
    local what=$1
    shift
    poll "$@" || fail "timed out waiting for $what"
}

# A job of this shell is gone: unlike kill -0, never fooled by a pid the system gave anew.
gone() { [[ " $(jobs -pr | tr '\n' ' ') " != *" $1 "* ]]; }

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
[[ -x $wine && -x $wineserver ]] || skip "wine64 is not installed (apt-get install wine64)"

work=$(mktemp -d)
cleanup() {
    # Only the jobs still running: a pid that has ended may already be another process's.
    local running
    running=$(jobs -pr)
    [[ -n $running ]] && kill $running 2>/dev/null
    [[ -d $work/prefix ]] && WINEPREFIX=$work/prefix "$wineserver" -k 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY # no window is needed, and none may open

t0=$(ms)
mkdir "$WINEPREFIX"
# One server for the whole run, its output kept apart from the programs'.
"$wineserver" -p >"$work/wineserver.log" 2>&1 ||
    skip "wineserver does not start: $(tail -n 2 "$work/wineserver.log" | tr '\n' ' ')"
if ! timeout 180 "$wine" wineboot -i >"$work/wineboot.log" 2>&1; then
    skip "wine cannot start: wineboot -i failed: $(tail -n 2 "$work/wineboot.log" | tr '\n' ' ')"
fi
echo "wine prefix ready in $(($(ms) - t0)) ms ($("$wine" --version))"
