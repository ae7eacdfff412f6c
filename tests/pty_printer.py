#!/usr/bin/env python3
"""A printer on a pseudo-terminal made with pty.openpty(), as test rigs written in Python make
one: it keeps the slave open itself, prints the slave's path (or links it), answers one byte
after each of parts 1 to 3, once the part could have crossed a 9600-baud line (1.042 ms a
byte), and, once the receipt is whole, prints what it got in hexadecimal.
Then it waits for its standard input to end.

  pty_printer.py [--link PATH] [--per-byte MS] [--hang-up-after N]

--per-byte takes the bytes one at a time, MS apart, as a slow reader; --hang-up-after closes
the line once N bytes have come, as a printer switched off mid-receipt, prints what it got
and leaves."""

import argparse
import os
import pty
import sys
import time
import tty


BYTE_TIME = 0.001042  # one byte at 9600 baud, 8N1


def whole_parts(stream):
    """Parts complete in the stream: brightness, 0x04, then font, length and text each."""
    i, n = 2, 0
    while n < 4 and len(stream) >= i + 2 and len(stream) >= i + 2 + stream[i + 1]:
        i, n = i + 2 + stream[i + 1], n + 1
    return n


def main():
    options = argparse.ArgumentParser()
    options.add_argument("--link")
    options.add_argument("--per-byte", type=float, default=0)
    options.add_argument("--hang-up-after", type=int, default=-1)
    args = options.parse_args()

    master, slave = pty.openpty()
    tty.setraw(slave)
    if args.link:
        os.symlink(os.ttyname(slave), args.link)
    print(os.ttyname(slave), flush=True)

    got, answered, line_free = b"", 0, 0.0
    while whole_parts(got) < 4 and len(got) != args.hang_up_after:
        chunk = os.read(master, 1 if args.per_byte or args.hang_up_after >= 0 else 512)
        got += chunk
        line_free = max(line_free, time.monotonic()) + len(chunk) * BYTE_TIME
        while answered < min(whole_parts(got), 3):
            # The part has crossed the line, and the reply takes its own byte's time.
            time.sleep(max(0.0, line_free + BYTE_TIME - time.monotonic()))
            os.write(master, b"\x06")
            answered += 1
        time.sleep(args.per_byte / 1000)
    if len(got) == args.hang_up_after:
        os.close(master)
        os.close(slave)
    print(got.hex(), flush=True)
    if len(got) != args.hang_up_after:
        sys.stdin.read()


if __name__ == "__main__":
    main()
