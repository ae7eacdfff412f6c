#!/usr/bin/env bash
# Runs the test command in a fresh minimal Debian 13 (trixie) root, as a newcomer would on
# that release: `./test.sh debian13`, or this script with the test command's steps as its
# arguments (e.g. `scripts/debian13.sh format ci`; none: all of them).
#   1. The root: debootstrap's minbase variant with git, from the archive the machine's own
#      packages come from (scripts/debian-archive.sh), in a cache folder outside the checkout
#      (CHEK_DEBIAN13_ROOT, default ~/.cache/chekprint-debian13). Only the first run makes it;
#      a root whose making did not finish has no stamp and is made again.
#   2. The checkout's files (tracked, and untracked but not ignored; no build folders) are put
#      into the root's /root/chekprint, where the builds of earlier runs are kept: only what
#      differs from the root's copy is written, so those builds rebuild what changed.
#   3. The Qt for Windows that scripts/build-windows.sh keeps in this machine's cache (unpacked
#      there from an archive built ahead, say) is copied into the root's cache, where that has
#      none of the same build.
#   4. proc, sys, dev, dev/pts, dev/shm and resolv.conf are mounted, and the test command
#      runs there as root with a clean environment; its own scripts/install-deps.sh --test
#      installs what it needs inside. Whatever way the run ends, every process left in the
#      root is ended and everything mounted is unmounted.
# Exits with the inner run's status. Needs root (or sudo) for debootstrap, chroot and mount.
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$PWD
windows_qt=${CHEK_HOST_WINDOWS_QT:-$(scripts/build-windows.sh --qt-folder)}

suite=trixie
root=$(realpath -m "${CHEK_DEBIAN13_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/chekprint-debian13}")
include=git # the newcomer's clone; everything else the test command installs itself
made="debootstrap --variant=minbase --include=$include $suite"
stamp=$root/.chekprint-root-made

if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "debian13: needs root (debootstrap, chroot, mount)" >&2; exit 1; }
    exec sudo CHEK_DEBIAN13_ROOT="$root" CHEK_HOST_WINDOWS_QT="$windows_qt" \
        "$checkout/scripts/debian13.sh" "$@"
fi

say() { echo "debian13: $*"; }
die() { echo "debian13: $*" >&2; exit 1; }

# --- The machine's archive, as its apt sources name it.
archive=$(scripts/debian-archive.sh) || die "no archive to make the root from"

# --- Only one run at a time uses the root.
mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock -n 9 || die "another run is using $root (lock $root.lock)"

# --- Mounts under the root, as the kernel lists them (deepest last).
mounts_under_root() {
    awk -v r="$root" '{ gsub(/\\040/, " ", $5) } $5 == r || index($5, r "/") == 1 { print $5 }' \
        /proc/self/mountinfo
}
mounted=()
# Ends the processes that the run left in the root (a daemon that outlived the test that
# started it), then unmounts, the last mounted first; says so if anything stays mounted.
cleanup() {
    local pid tries m left
    for tries in 1 2 3 4 5 6 7 8 9 10 11; do
        local in_root=()
        for pid in /proc/[0-9]*; do
            [[ $(readlink "$pid/root" 2>/dev/null) == "$root" ]] && in_root+=("${pid#/proc/}")
        done
        [[ ${#in_root[@]} -eq 0 ]] && break
        if [[ $tries -eq 1 ]]; then
            say "ending what the run left in the root: $(for p in "${in_root[@]}"; do
                printf '%s ' "$(cat "/proc/$p/comm" 2>/dev/null)"; done)"
        fi
        # Asked first; after half a second each, killed.
        if [[ $tries -lt 6 ]]; then kill -TERM "${in_root[@]}" 2>/dev/null || true
        else kill -KILL "${in_root[@]}" 2>/dev/null || true; fi
        sleep 0.5
    done
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        m=${mounted[i]}
        umount "$m" 2>/dev/null || umount --lazy "$m" || true
    done
    mounted=()
    left=$(mounts_under_root)
    if [[ -n $left ]]; then
        echo "debian13: still mounted under $root:" >&2
        echo "$left" >&2
        return 1
    fi
}
on_exit() {
    local status=$?
    cleanup || status=1
    exit "$status"
}
trap on_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Nothing may be mounted in a root that is about to be removed or used.
[[ -z $(mounts_under_root) ]] || {
    mapfile -t mounted < <(mounts_under_root)
    say "unmounting what an earlier run left under $root"
    cleanup || die "cannot unmount under $root"
}

# --- 1. The root.
if [[ $(cat "$stamp" 2>/dev/null) != "$made" ]]; then
    if ! command -v debootstrap >/dev/null; then
        say "installing debootstrap"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
    fi
    if [[ -e $root ]]; then
        say "removing the unfinished or outdated root $root"
        rm -rf --one-file-system "$root"
    fi
    keyring=(--keyring=/usr/share/keyrings/debian-archive-keyring.gpg)
    [[ -f ${keyring[0]#--keyring=} ]] || keyring=()
    say "making a minimal Debian 13 ($suite) root in $root from $archive"
    log=$root.debootstrap.log
    if ! debootstrap --variant=minbase --include="$include" "${keyring[@]}" "$suite" "$root" \
        "$archive" >"$log" 2>&1; then
        tail -n 20 "$log" >&2
        [[ -f $root/debootstrap/debootstrap.log ]] && tail -n 20 "$root/debootstrap/debootstrap.log" >&2
        die "debootstrap failed (log: $log)"
    fi
    # Packages installed later start no services in the root.
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod 755 "$root/usr/sbin/policy-rc.d"
    echo "$made" >"$stamp"
fi

# The root's apt sources: the machine's archive, for Debian 13 and its stable updates
# (written each run, so that a machine that changes its archive takes the root along).
rm -f "$root/etc/apt/sources.list"
printf '%s\n' "Types: deb" "URIs: $archive" "Suites: $suite $suite-updates" "Components: main" \
    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" \
    >"$root/etc/apt/sources.list.d/debian.sources"

# --- 2. The checkout's files, the root's build folders kept. A file the root already has with
# the same content and mode is left as it is, with its time; any other is written anew, with this
# run's time, so that the kept builds rebuild exactly what changed. (The checkout's own times
# cannot tell the kept builds that: a fresh clone's files are all new, and a file that went back
# to older content may have a time older than a build made from what it held in between.)
dest=$root/root/chekprint
stage=$root/root/chekprint.new
rm -rf --one-file-system "$stage"
mkdir -p "$dest" "$stage"
list=$root/root/chekprint.files
git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [[ -e $f || -L $f ]] && printf '%s\0' "$f"; done >"$list"
tar -C "$checkout" --null --no-recursion --owner=0 --group=0 -cf - -T "$list" |
    tar -C "$stage" -xpf -
# What the checkout no longer has goes (the copy's .git too: the run makes it anew).
(cd "$dest" && find . -path './build*' -prune -o ! -type d -print0) |
    while IFS= read -r -d '' f; do
        [[ -e $stage/$f || -L $stage/$f ]] || rm -f "$dest/$f"
    done
changed=0
(cd "$stage" && find . ! -type d -print0) >"$list.staged"
while IFS= read -r -d '' f; do
    from=$stage/$f to=$dest/$f
    if [[ -L $from ]]; then
        [[ -L $to && $(readlink "$to") == "$(readlink "$from")" ]] && continue
    elif [[ -f $to && ! -L $to ]] && cmp -s "$from" "$to"; then
        [[ $(stat -c %a "$from") == "$(stat -c %a "$to")" ]] || chmod --reference="$from" "$to"
        continue
    fi
    mkdir -p "$(dirname "$to")"
    rm -rf --one-file-system "$to"
    cp -P "$from" "$to"
    changed=$((changed + 1))
done <"$list.staged"
rm -rf --one-file-system "$stage" "$list.staged"
say "$(tr -cd '\0' <"$list" | wc -c) files of $checkout put into $dest ($changed new or changed)"

# --- 3. The Qt for Windows, where the root's cache (as the root's build script names it) has
# none of the same build.
if [[ -f $windows_qt/.built-with ]]; then
    into=$root$(env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin chroot "$root" /bin/bash -c \
        'cd /root/chekprint && scripts/build-windows.sh --qt-folder')
    if ! cmp -s "$windows_qt/.built-with" "$into/.built-with"; then
        rm -rf --one-file-system "$into"
        mkdir -p "$(dirname "$into")"
        cp -R "$windows_qt" "$into.new" && mv "$into.new" "$into"
        say "copied the Qt for Windows in $windows_qt into the root"
    fi
fi

# --- 4. Mounts, and the run.
mount_in_root() { # target, then mount's arguments
    local target=$root/$1
    shift
    mount "$@" "$target"
    mounted+=("$target")
}
mount_in_root proc -t proc proc
mount_in_root sys -t sysfs -o ro,nosuid,nodev,noexec sysfs
mount_in_root dev --bind /dev
mount_in_root dev/pts --bind /dev/pts
mount_in_root dev/shm -t tmpfs -o nosuid,nodev,mode=1777 shm
if [[ -e /etc/resolv.conf ]]; then
    [[ -L $root/etc/resolv.conf ]] && rm -f "$root/etc/resolv.conf"
    touch "$root/etc/resolv.conf"
    mount_in_root etc/resolv.conf --bind -o ro "$(readlink -f /etc/resolv.conf)"
fi

# The file list becomes the copy's git index, so that `git ls-files` there names what it names here.
inner='cd /root/chekprint && rm -rf .git && git -c init.defaultBranch=main init -q &&
git add -f --pathspec-from-file=../chekprint.files --pathspec-file-nul && exec ./test.sh "$@"'
say "running ./test.sh${*:+ $*} in the root"
status=0
# In the background, so that a signal is taken at once rather than after the run.
env -i HOME=/root LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    chroot "$root" /bin/bash -c "$inner" test.sh "$@" </dev/null &
wait $! || status=$?
say "the test command in Debian 13 exited with status $status"
exit "$status"
