#!/usr/bin/env bash
# Prints the address of the Debian archive this machine's own packages come from (its apt
# sources' entry for the release it runs), so that scripts fetch from the same archive and
# name no host of their own. Status 1, saying why, where apt knows of none.
set -euo pipefail
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[[ -n $codename ]] || { echo "debian-archive: /etc/os-release names no release" >&2; exit 1; }
# apt's own reading of its sources, once their lists have been fetched.
uri=$(apt-get indextargets --format '$(REPO_URI)' "Codename: $codename" "Label: Debian" \
    "Created-By: Packages" 2>/dev/null | head -n 1)
if [[ -z $uri ]]; then
    # Before any apt-get update: the sources themselves, deb822 and one-line.
    uri=$(awk -v release="$codename" '
        FNR == 1 || /^$/ { deb = 0; uri = ""; suites = "" }
        $1 == "Types:" { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
        $1 == "URIs:" { uri = $2 }
        $1 == "Suites:" { suites = " " $0 " " }
        deb && uri != "" && index(suites, " " release " ") { print uri; exit }
        $1 == "deb" { i = 2; if ($2 ~ /^\[/) while ($i !~ /\]$/) i++; if ($2 ~ /^\[/) i++
                      if ($(i + 1) == release) { print $i; exit } }
    ' /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null | head -n 1)
fi
[[ -n $uri ]] || { echo "debian-archive: apt's sources name no archive for $codename" >&2; exit 1; }
echo "${uri%/}"
