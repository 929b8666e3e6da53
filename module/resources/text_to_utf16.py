#!/usr/bin/env python3
"""Re-encodes a UTF-8 text file as UTF-16 little-endian with a byte-order mark and
carriage return plus line feed line ends, the form the manifest resource is stored in."""
import pathlib
import sys

BYTE_ORDER_MARK = "\ufeff"


def main(source, output):
    lines = pathlib.Path(source).read_text(encoding="utf-8").splitlines()
    text = BYTE_ORDER_MARK + "".join(line + "\r\n" for line in lines)
    pathlib.Path(output).write_bytes(text.encode("utf-16-le"))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: text_to_utf16.py SOURCE OUTPUT")
    main(sys.argv[1], sys.argv[2])
