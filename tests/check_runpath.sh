#!/usr/bin/env bash
# Every binary built in the build tree, and every one installed from it, may name only
# absolute folders in its RUNPATH or RPATH ($ORIGIN too in the build tree): the loader reads an
# empty entry, or a relative one, from the current folder, so a library planted where a user
# starts the program would be loaded before the system's. The installed programs need no
# entry beside themselves at all: the window's library is found by its own path.
#   check_runpath.sh BUILD_DIR CMAKE_COMMAND
set -euo pipefail
[[ $# -eq 2 ]] || { echo "usage: ${0##*/} BUILD_FOLDER CMAKE" >&2; exit 64; }
build=$1 cmake=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bad=0

# The RUNPATH and RPATH of an ELF file, one line each: "RUNPATH a:b".
paths_of() {
    readelf -d "$1" 2>/dev/null |
        sed -n 's/.*(\(RUNPATH\|RPATH\)) *Library r[a-z]*path: \[\(.*\)\]$/\1 \2/p'
}

# Checks each ELF program and library under $1 (what has a dynamic section: the executables
# and the shared objects), counting them in `count`; $2 says whether $ORIGIN may be named.
count=0
check_tree() { # folder origin-allowed
    local file kind value entry
    count=0
    while IFS= read -r -d '' file; do
        [[ $(head -c 4 "$file" | od -An -c | tr -d ' ') == '177ELF' ]] || continue
        count=$((count + 1))
        while read -r kind value; do
            [[ -n $kind ]] || continue
            # ":a", "a:", "a::b" and "" all hold an empty entry.
            if [[ -z $value || $value == :* || $value == *: || $value == *::* ]]; then
                echo "FAIL: $file: $kind [$value] has an empty entry (the current folder)" >&2
                bad=1
                continue
            fi
            IFS=: read -r -a entries <<<"$value"
            for entry in "${entries[@]}"; do
                if [[ $entry == '$ORIGIN'* || $entry == '${ORIGIN}'* ]]; then
                    [[ $2 == yes ]] && continue
                    echo "FAIL: $file: $kind [$value] names the folder beside it once installed" >&2
                    bad=1
                    break
                elif [[ $entry != /* ]]; then
                    echo "FAIL: $file: $kind [$value] has the relative entry '$entry'" >&2
                    bad=1
                    break
                fi
            done
        done < <(paths_of "$file")
    done < <(find "$1" -type f \( -perm -u+x -o -name '*.so' -o -name '*.so.*' \) -print0)
}

check_tree "$build" yes
built=$count
# Nothing read would pass as well: the program itself must have been among them.
[[ -x $build/app/chekprint && $built -gt 0 ]] || { echo "FAIL: no program built in $build" >&2; exit 1; }
"$cmake" --install "$build" --prefix "$work/usr" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; echo "FAIL: the install from $build" >&2; exit 1; }
check_tree "$work/usr" no
installed=$count
[[ $installed -gt 0 ]] || { echo "FAIL: nothing installed from $build" >&2; exit 1; }
[[ $bad -eq 0 ]] || exit 1
echo "RUNPATH and RPATH: $built binaries built and $installed installed, no empty or relative entry"
