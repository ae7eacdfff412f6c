#!/usr/bin/env bash
# Runs the fuzz target a fixed number of times from the seed corpus; libFuzzer adds what it
# finds to the corpus folder it is given, so it gets a copy.
set -euo pipefail
[[ $# -eq 2 || $# -eq 3 ]] || { echo "usage: ${0##*/} FUZZER SEEDS [RUNS]" >&2; exit 64; }
fuzzer=$1 seeds=$2 runs=${3:-50000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$seeds"/* "$work"/
"$fuzzer" -runs="$runs" -max_len=8192 -timeout=10 -rss_limit_mb=512 "$work"
