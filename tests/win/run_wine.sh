#!/usr/bin/env bash
# The Win32 serial port and the print job, built with mingw-w64, run under wine in a throw-away
# prefix against the virtual printer on a pseudo-terminal linked as a COM port: one table of
# cases, each a port typed as the operator would, the printer's behaviour, and what must
# come of it. Refusals are shown as the status text the window makes of them.
# Status 77 with "SKIP: ..." where wine cannot start here.
#   run_wine.sh SERIALPORT_WINE_EXE VIRTUAL_PRINTER DEFAULT_STREAM LINK_REASON
set -uo pipefail
[[ $# -eq 4 ]] || { echo "usage: ${0##*/} EXE PRINTER STREAM_TOOL REASON_TOOL" >&2; exit 64; }
exe=$1 printer=$2 stream_tool=$3 reason_tool=$4

source "$(dirname "$0")/wineprefix.sh"

# Static runtimes: nothing beside the .exe but what every Windows has.
if command -v x86_64-w64-mingw32-objdump >/dev/null; then
    while read -r dll; do
        case ${dll,,} in
        kernel32.dll | msvcrt.dll | advapi32.dll | user32.dll | ntdll.dll) ;;
        *) fail "$(basename "$exe") needs $dll beside it" ;;
        esac
    done < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
fi

dosdevices=$WINEPREFIX/dosdevices
"$stream_tool" >"$work/expected.bin" || fail "no expected stream"

# case                          | port typed | printer          | expect
cases=(
    "default sample through COM5    | COM5       | --count 1          | sent"
    "port above 9 in the \\\\.\\ form   | \\\\.\\COM12  | --count 1          | sent"
    "silent printer                 | COM5       | --count 1 --silent | silent"
    "every byte sent back (a loop)  | COM5       | --count 1 --echo   | echo"
    "replies 300 ms after each part | COM5       | --count 1 --delay 300 --unpaced | timed"
    "printer gone inside part 4     | COM5       | gone 173           | lost"
    "port held by another program   | COM5       | held               | Busy"
    "COM port not mapped at all     | COM7       | none               | NotFound"
    "COM port whose device is gone  | COM8       | unplugged          | NotFound"
)

failures=0
n=0
for row in "${cases[@]}"; do
    IFS='|' read -r name port how expect <<<"$row"
    read -r name <<<"$name"
    read -r port <<<"$port"
    read -r how <<<"$how"
    read -r expect <<<"$expect"
    n=$((n + 1))
    dir=$work/case$n
    mkdir "$dir"
    # COM12 -> com12: the link wine looks up for the port.
    link=${port##*\\}
    link=$dosdevices/${link,,}
    printer_pid="" holder_pid=""
    case $how in
    none) ;;
    unplugged) ln -s "$dir/ttyUSB0" "$link" ;;
    gone*)
        # Reads at about the line's speed and is switched off after that many bytes.
        python3 "$(dirname "$0")/../pty_printer.py" --link "$link" --per-byte 1 \
            --hang-up-after "${how#gone }" >"$dir/printer.log" 2>&1 </dev/null &
        printer_pid=$!
        wait_for "the printer of pty_printer.py" 100 grep -q '^/dev/' "$dir/printer.log"
        ;;
    *)
        # shellcheck disable=SC2086 # the options are words
        "$printer" $( [[ $how == held ]] || echo "$how") --stream "$dir/stream.bin" \
            --link "$link" >"$dir/printer.log" 2>&1 &
        printer_pid=$!
        wait_for "the virtual printer" 100 grep -q "Принтер ждёт на порту" "$dir/printer.log"
        ;;
    esac
    if [[ $how == held ]]; then
        # Another program (a second copy of ours) keeps the port open until its input ends.
        mkfifo "$dir/hold.in"
        "$wine" "$exe" hold "$port" <"$dir/hold.in" >"$dir/hold.out" 2>&1 &
        holder_pid=$!
        exec 7>"$dir/hold.in"
        wait_for "the holder to open $port" 300 grep -q '^held' "$dir/hold.out"
    fi

    t=$(ms)
    timeout 60 "$wine" "$exe" print "$port" >"$dir/out" 2>"$dir/err"
    rc=$?
    took=$(($(ms) - t))
    if [[ -n $holder_pid ]]; then
        exec 7>&-
        wait_for "the holder to let go" 100 gone "$holder_pid"
    fi

    problems=() noted=""
    waits=$(awk -F'\t' '$1 == "wait" { print $3 ":" $4 }' "$dir/out" | tr '\n' ' ')
    case $expect in
    sent | silent | echo | timed)
        [[ $rc -eq 0 ]] || problems+=("status $rc")
        grep -q $'^closed\tdrained' "$dir/out" || problems+=("close did not drain")
        want=reply
        [[ $expect == silent ]] && want=timeout
        # A loop: every byte comes back as it goes out, noted as it comes; each wait takes the
        # next byte sent, and after the last block the rest is read without waiting.
        if [[ $expect == echo ]]; then
            whole=$(xxd -p "$work/expected.bin" | tr -d '\n')
            [[ $(awk -F'\t' '$1 == "came" { printf "%s", $3 }' "$dir/out") == "$whole" ]] ||
                problems+=("the bytes noted as they came are not the stream sent")
            [[ $(awk -F'\t' '$1 == "took" { printf "%s", $3 }' "$dir/out") == "${whole:0:6}" ]] ||
                problems+=("the waits did not take the first three bytes sent")
            [[ $(awk -F'\t' '$1 == "read" { printf "%s", $3 }' "$dir/out") == "${whole:6}" ]] ||
                problems+=("the bytes read after the last block are not the rest of the stream")
        fi
        # Each reply noted when it reached the port, by the printer's own delay after the part's
        # last byte, within 20 ms: during a wait (parts 1, 3) or a pause (part 2, of 600 ms).
        if [[ $expect == timed ]]; then
            while read -r part after; do
                ((after >= 298 && after <= 320)) ||
                    problems+=("the reply to part $part noted $after ms after it, not 300")
                noted+=" $after"
            done < <(awk -F'\t' '$1 == "block" { b[$2] = $3 } $1 == "came" { c[++n] = $2 }
                END { for (k = 1; k <= 3; k++) print k, c[k] - b[k] }' "$dir/out")
        fi
        read -ra w <<<"$waits"
        [[ ${#w[@]} -eq 3 ]] || problems+=("${#w[@]} waits, not 3")
        for x in "${w[@]}"; do
            [[ ${x%%:*} == "$want" ]] || problems+=("a wait ended with ${x%%:*}, not $want")
            # A silent printer: each wait runs out after 1000 ms (wine's timer: 1001 ms).
            if [[ $expect == silent ]] && ((${x##*:} < 990 || ${x##*:} > 1300)); then
                problems+=("a wait of ${x##*:} ms, not about 1000")
            fi
        done
        if poll 100 gone "$printer_pid"; then
            wait "$printer_pid" || problems+=("the printer reported: $(grep ОШИБКА "$dir/printer.log")")
        else
            problems+=("the printer still waits for the end of the receipt")
            kill "$printer_pid"
        fi
        # Byte for byte, the tail of part 4 included: the final drain let it out.
        cmp -s "$dir/stream.bin" "$work/expected.bin" ||
            problems+=("the printer got $(stat -c %s "$dir/stream.bin" 2>/dev/null || echo 0) bytes, not the $(stat -c %s "$work/expected.bin") of the default sample")
        ;;
    lost)
        # Part 4 gets no reply: the wait for the line to take it must see the printer go.
        [[ $rc -eq 1 ]] || problems+=("status $rc")
        grep -q $'^failed\t4\t' "$dir/out" ||
            problems+=("not failed in part 4: $(grep -E '^(sent|failed)' "$dir/out" | tr '\t' ' ')")
        poll 100 gone "$printer_pid" || problems+=("the printer did not hang up")
        ;;
    *)
        [[ $rc -eq 1 ]] || problems+=("status $rc")
        grep -q $'^refused\t'"$expect"$'\t' "$dir/out" ||
            problems+=("refused as $(cut -f2,3 "$dir/out" | head -n1 | tr '\t' ' '), not $expect")
        grep -q '^connected' "$dir/out" && problems+=("the port opened")
        ;;
    esac
    # The printer of a refused job got no receipt and waits on; one that took its receipt has
    # left, and its pid is no longer ours to signal.
    [[ $how == held ]] && kill "$printer_pid" 2>/dev/null
    said=$("$reason_tool" <"$dir/out") || problems+=("classification: $said")
    if [[ ${#problems[@]} -eq 0 ]]; then
        echo "ok   $name: \"$port\" in $took ms${waits:+, waits $waits}${noted:+, replies noted$noted ms after their parts}"
        sed -n 's/^refused\t/       refused: /p' "$dir/out" | tr '\t' ' '
    else
        failures=$((failures + 1))
        echo "FAIL $name: \"$port\": ${problems[*]}"
        sed 's/^/       /' "$dir/out" "$dir/err"
    fi
    echo "       the window would show: $said"
    rm -f "$link"
done

echo "$n cases, $failures failed, $(($(ms) - t0)) ms in all"
[[ $failures -eq 0 ]]
