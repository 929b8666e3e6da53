#!/usr/bin/env python3
"""The README's table of result codes says what `imagewerk-host codes` says: the same codes,
each with the same words (the README's code marks and minus signs aside).

usage: readme_result_codes.py README.md COMMAND...   (COMMAND runs `imagewerk-host codes`)
"""
import re
import subprocess
import sys


def readme_codes(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    section = text.split("## Result codes", 1)[1].split("\n## ", 1)[0]
    codes = {}
    for line in section.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 2 and re.fullmatch(r"[−-]?\d+", cells[0]):
            codes[int(cells[0].replace("−", "-"))] = cells[1].replace("`", "")
    return codes


def host_codes(command):
    output = subprocess.run(command, capture_output=True, text=True, timeout=120).stdout
    codes = {}
    for line in output.splitlines():
        match = re.fullmatch(r"\s*(-?\d+)  (.+)", line.rstrip("\r"))
        if match:
            codes[int(match.group(1))] = match.group(2)
    return codes


def main(argv):
    readme, host = readme_codes(argv[0]), host_codes(argv[1:])
    if not readme or not host:
        print(f"no codes read: {len(readme)} in the README, {len(host)} from the host")
        return 1
    differences = 0
    for code in sorted(set(readme) | set(host)):
        if readme.get(code) != host.get(code):
            differences += 1
            print(f"{code}:\n  README: {readme.get(code)}\n  codes:  {host.get(code)}")
    print(f"{len(host)} codes, {differences} told differently")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
