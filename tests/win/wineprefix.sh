# Sourced by the scripts that run Windows programs under wine: a throw-away prefix with its own
# server, removed on exit; "SKIP: ..." and status 77 where wine cannot start.
source "$(dirname "${BASH_SOURCE[0]}")/../harness.sh" # fail, poll, wait_for, start_x
skip() { echo "SKIP: $*"; exit 77; }
ms() { echo $(($(date +%s%N) / 1000000)); }

# A job of this shell is gone: unlike kill -0, never fooled by a pid the system gave anew.
gone() { [[ " $(jobs -pr | tr '\n' ' ') " != *" $1 "* ]]; }

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
[[ -x $wine && -x $wineserver ]] || skip "wine64 is not installed (apt-get install wine64)"

# Where wine writes in a home: the menu entries, their folders and icons, file types, the
# desktop, the downloads cache, its default prefix. None of it may be touched by a test.
user_data=${XDG_DATA_HOME:-$HOME/.local/share} user_config=${XDG_CONFIG_HOME:-$HOME/.config}
home_folders=("$user_data/applications" "$user_data/desktop-directories" "$user_data/icons"
    "$user_data/mime" "$user_config/menus" "${XDG_CACHE_HOME:-$HOME/.cache}/wine"
    "$HOME/Desktop" "$HOME/.wine")
home_listing() { find "${home_folders[@]}" -printf '%p\t%y %s %T@\n' 2>/dev/null | sort; }
home_before=$(home_listing)

work=$(mktemp -d)
cleanup() {
    local status=$?
    # Only the jobs still running: a pid that has ended may already be another process's.
    local running
    running=$(jobs -pr)
    [[ -n $running ]] && kill $running 2>/dev/null
    # Every wine process gone, so none writes after the look at the home below.
    if [[ -d $work/prefix ]]; then
        WINEPREFIX=$work/prefix "$wineserver" -k 2>/dev/null
        WINEPREFIX=$work/prefix timeout 30 "$wineserver" -w 2>/dev/null
    fi
    # The home as it was. A file that differs and names this run's prefix (a menu entry
    # starts the program in it) is this run's doing; another program may change the rest
    # meanwhile (a second run of the suite, say), so that is only told.
    local path type ours=()
    while IFS=$'\t' read -r path type; do
        if [[ -f $path ]] && grep -qF "$work" "$path" 2>/dev/null; then
            ours+=("$path")
        elif [[ -n $path && $type != d* ]]; then
            echo "note: also changed while this ran (by it, or by another program): $path"
        fi
    done < <(comm -13 <(echo "$home_before") <(home_listing))
    rm -rf "$work"
    if [[ ${#ours[@]} -gt 0 ]]; then
        echo "FAIL: this run wrote into the home: ${ours[*]}" >&2
        exit 1
    fi
    exit "$status"
}
trap cleanup EXIT

# The prefix's own home, so that wine writes nothing into the user's, and no menu builder:
# an installer's entries would land in the desktop's menu, pointing into a prefix that is
# removed at the end.
export HOME=$work/home
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$HOME"
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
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
