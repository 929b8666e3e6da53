#!/usr/bin/env python3
"""Writes the registration resources (type "PIPL") described in pipl.json.

One file pipl_<id>.bin per resource id. A property has either one "value", shared by every
resource, or "values", one per resource in the order of "resources".

Layout, little-endian: 16-bit 1, 32-bit list version 0, 32-bit property count, then per
property: vendor code, key, 32-bit id 0, 32-bit stored length, the value padded with zeros.
Four-character codes are 32-bit numbers whose most significant byte is the first character,
so their bytes appear reversed. "bytes" values are stored exactly as written.
"""
import json
import pathlib
import struct
import sys

LIST_FORMAT = 1
LIST_VERSION = 0
PROPERTY_ID = 0


def four_char_code(text):
    raw = text.encode("ascii")
    if len(raw) != 4:
        raise ValueError(f"four-character code {text!r} has {len(raw)} characters")
    return raw[::-1]


def pascal_string(text):
    raw = text.encode("ascii")
    if len(raw) > 255:
        raise ValueError(f"length-prefixed string of {len(raw)} characters: {text!r}")
    return bytes([len(raw)]) + raw


def c_string(text):
    raw = text.encode("ascii")
    if b"\0" in raw:
        raise ValueError(f"zero byte inside {text!r}")
    return raw + b"\0"


# Encoder and whether the value is a string: a string always keeps at least one zero byte of
# padding, so its stored length is the next multiple of 4 strictly above its own length.
ENCODERS = {
    "fourcc": (four_char_code, False),
    "uint32": (lambda text: struct.pack("<I", int(text, 0)), False),
    "bytes": (bytes.fromhex, False),
    "pascal": (pascal_string, True),
    "cstring": (c_string, True),
}


def stored_length(length, is_string):
    if is_string:
        return (length // 4 + 1) * 4
    return (length + 3) // 4 * 4


def encode_property(vendor, key, value, is_string):
    stored = stored_length(len(value), is_string)
    return (four_char_code(vendor) + four_char_code(key) +
            struct.pack("<II", PROPERTY_ID, stored) + value + bytes(stored - len(value)))


def property_list(description, position):
    chunks = [struct.pack("<HII", LIST_FORMAT, LIST_VERSION, len(description["properties"]))]
    for prop in description["properties"]:
        encoder, is_string = ENCODERS[prop["type"]]
        text = prop["values"][position] if "values" in prop else prop["value"]
        chunks.append(encode_property(description["vendor"], prop["key"], encoder(text),
                                      is_string))
    return b"".join(chunks)


def main(source, output_dir):
    description = json.loads(pathlib.Path(source).read_text(encoding="utf-8"))
    out = pathlib.Path(output_dir)
    out.mkdir(parents=True, exist_ok=True)
    for position, resource_id in enumerate(description["resources"]):
        (out / f"pipl_{resource_id}.bin").write_bytes(property_list(description, position))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: pipl_to_binary.py pipl.json OUTPUT_DIR")
    main(sys.argv[1], sys.argv[2])
