#!/usr/bin/env python3
"""Reference for the grading tables, written apart from the C++ code.

Makes the 16-tile lookup strip "data/lut_strip.png" (256x16 RGBA) when it is missing, then reads it
back with its own PNG decoder and writes what a 3D table built from it holds
("data/lut_strip_3d.txt") and the 16^3 identity table ("data/lut_identity_16.txt"): one cell per
line, RRGGBBAA in hex, cell x + y*N + z*N*N. Green level 0 is the strip's top row, blue picks the
tile, red the column inside the tile.

Run: python3 tests/render/lut_reference.py
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
N = 16


def make_strip(path):
    w, h = N * N, N
    rows = []
    for y in range(h):  # PNG rows run top to bottom
        row = bytearray([0])  # filter: none
        for col in range(w):
            z, x = divmod(col, N)
            r = min(255, x * 17 + (z * 3) % 7)
            g = y * 17
            b = 255 - z * 17
            a = 255 if (x + y) % 5 else 200
            row += bytes([r, g, b, a])
        rows.append(bytes(row))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, w, h = 8, b"", 0, 0
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and ctype == 6, "8-bit RGBA only"
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride, bpp, out, prev = w * 4, 4, [], bytearray(w * 4)
    for y in range(h):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 255
            elif ftype == 2:
                line[i] = (line[i] + b) & 255
            elif ftype == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        out.append(bytes(line))
        prev = line
    return w, h, out


def main():
    os.makedirs(DATA, exist_ok=True)
    strip = os.path.join(DATA, "lut_strip.png")
    if not os.path.exists(strip):
        make_strip(strip)
    w, h, rows = read_png(strip)
    n = h
    assert w == n * n
    cells = []
    for z in range(n):
        for y in range(n):
            for x in range(n):
                px = rows[y][(z * n + x) * 4:(z * n + x) * 4 + 4]
                cells.append(px.hex())
    # cell order x + y*n + z*n*n: x fastest
    with open(os.path.join(DATA, "lut_strip_3d.txt"), "w") as f:
        f.write("%d\n" % n + "\n".join(cells) + "\n")
    ident = []
    for b in range(16):
        for g in range(16):
            for r in range(16):
                ident.append(bytes([round(r * 255 / 15), round(g * 255 / 15), round(b * 255 / 15), 255]).hex())
    with open(os.path.join(DATA, "lut_identity_16.txt"), "w") as f:
        f.write("16\n" + "\n".join(ident) + "\n")


if __name__ == "__main__":
    main()
