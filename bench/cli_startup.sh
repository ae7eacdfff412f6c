#!/usr/bin/env bash
# The command line's start against its floor, side by side in one run (hyperfine): --dump,
# --preview and --version against a Qt Core program that copies the sample file, --list-ports
# against one that lists the ports through Qt. Usage: cli_startup.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$1 runs=${2:-50}
sample=$(cd "$(dirname "$0")/.." && pwd)/tests/fuzz_corpus/default.chek
json=$(mktemp)
trap 'rm -f "$json"' EXIT
hyperfine -N -w 5 -r "$runs" --export-json "$json" \
    -n floor "$build/bench/minimal_core $sample" \
    -n dump "$build/app/chekprint --dump $sample --output /dev/null" \
    -n preview "$build/app/chekprint --preview $sample" \
    -n version "$build/app/chekprint --version" \
    -n ports-floor "$build/bench/minimal_ports" \
    -n list-ports "$build/app/chekprint --list-ports" >/dev/null 2>&1
python3 - "$json" <<'PY'
import json, sys
r = {x["command"]: x["median"] * 1000 for x in json.load(open(sys.argv[1]))["results"]}
for name, floor in (("dump", "floor"), ("preview", "floor"), ("version", "floor"),
                    ("list-ports", "ports-floor")):
    print(f"{name:11} median {r[name]:6.1f} ms, floor {r[floor]:6.1f} ms, ratio {r[name] / r[floor]:.2f}")
PY
