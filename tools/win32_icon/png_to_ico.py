#!/usr/bin/env python3
"""Wraps one square PNG in an .ico file, the image stored PNG-compressed as Windows reads it
from Vista on: a 6-byte header, one 16-byte directory entry, then the PNG unchanged.

Usage: png_to_ico.py INPUT.png OUTPUT.ico
"""

import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_to_ico(png):
    if png[:8] != PNG_SIGNATURE or png[12:16] != b"IHDR":
        raise ValueError("not a PNG file")
    width, height, depth, colour_type = struct.unpack(">IIBB", png[16:26])
    # 8-bit RGBA: the 32 bits per pixel the directory entry states.
    if depth != 8 or colour_type != 6:
        raise ValueError(f"want 8-bit RGBA, got depth {depth} colour type {colour_type}")
    if not (1 <= width <= 256 and 1 <= height <= 256):
        raise ValueError(f"an icon image is at most 256 x 256, got {width} x {height}")
    header = struct.pack("<HHH", 0, 1, 1)  # reserved, type 1 (icon), one image
    # A size of 256 is written as 0.
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(png), 6 + 16)
    return header + entry + png


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], "rb") as source:
        png = source.read()
    try:
        ico = png_to_ico(png)
    except ValueError as error:
        print(f"png_to_ico: {argv[1]}: {error}", file=sys.stderr)
        return 1
    with open(argv[2], "wb") as out:
        out.write(ico)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
