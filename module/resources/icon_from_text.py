#!/usr/bin/env python3
"""Writes an .ico file from a text picture: 16-colour (4 bits per pixel) images in the
standard 16-colour palette with a transparency mask, one per "size" line, the picture
centred in each.

Source lines: "size N" (an N x N image), "colour C INDEX" or "colour C transparent" (the
character C stands for that palette index), blank lines and lines starting with "# " before the
first picture row are comments, and every other line is one picture row.
"""
import pathlib
import struct
import sys

STANDARD_PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BITS_PER_PIXEL = 4
TRANSPARENT = None


def read_source(path):
    sizes, colours, rows = [], {}, []
    for line in pathlib.Path(path).read_text(encoding="ascii").splitlines():
        words = line.split()
        if not rows and (not words or line.startswith("# ")):
            continue
        if not rows and words[0] == "size":
            sizes.append(int(words[1]))
        elif not rows and words[0] == "colour":
            colours[words[1]] = TRANSPARENT if words[2] == "transparent" else int(words[2])
        else:
            rows.append(line)
    if len({len(row) for row in rows}) != 1:
        raise ValueError("picture rows differ in length")
    return sizes, [[colours[c] for c in row] for row in rows]


def row_bytes(bits):
    return (bits + 31) // 32 * 4


def image(size, picture):
    height, width = len(picture), len(picture[0])
    if width > size or height > size:
        raise ValueError(f"a {width} x {height} picture does not fit a {size} x {size} image")
    top, left = (size - height) // 2, (size - width) // 2

    def pixel(x, y):
        inside = top <= y < top + height and left <= x < left + width
        return picture[y - top][x - left] if inside else TRANSPARENT

    colour_rows, mask_rows = [], []
    for y in reversed(range(size)):  # DIB rows run bottom-up
        colour_row = bytearray(row_bytes(size * BITS_PER_PIXEL))
        mask_row = bytearray(row_bytes(size))
        for x in range(size):
            value = pixel(x, y)
            if value is TRANSPARENT:
                mask_row[x // 8] |= 0x80 >> (x % 8)
            else:
                colour_row[x // 2] |= value << (4 if x % 2 == 0 else 0)
        colour_rows.append(bytes(colour_row))
        mask_rows.append(bytes(mask_row))
    bits = b"".join(colour_rows) + b"".join(mask_rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, BITS_PER_PIXEL, 0, len(bits),
                         0, 0, 0, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in STANDARD_PALETTE)
    return header + palette + bits


def icon_file(sizes, picture):
    images = [image(size, picture) for size in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, len(STANDARD_PALETTE), 0, 1,
                           BITS_PER_PIXEL, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def main(source, output):
    sizes, picture = read_source(source)
    pathlib.Path(output).write_bytes(icon_file(sizes, picture))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: icon_from_text.py SOURCE.txt OUTPUT.ico")
    main(sys.argv[1], sys.argv[2])
