#!/usr/bin/env python3
"""A zip quine: a zip holding one member whose bytes are the zip itself.

Extracting the member gives the very file it came from, so a lister that looks
into archives inside archives would look into it again and again without end.

The member is deflated. Its deflate stream is a program of two operations:

  Lit(n)  a stored block: the n bytes that follow it are output as they are
  Rep(n)  fixed-Huffman blocks copying the last n bytes output (distance n)

The zip is the local header H, the stream D, and the central directory with the
end record T; inflating D must give H D T. Every operation below is one unit of
5 bytes (a Rep is made to end exactly on its 40th bit), except the last Rep,
which nothing follows. Written as units, with [..] the bytes a Lit outputs:

  Lit(h+5) [H  Lit(h+5)]                       H Lit(h+5)
  Rep(h+5)                                     H Lit(h+5) again: D so far
  Lit(5)   [Rep(h+5)]                          Rep(h+5)
  Lit(5)   [Lit(5)]                            Lit(5)
  Lit(20)  [Rep(h+5) Lit(5) Lit(5) Lit(20)]    the four units before it
  Rep(20)                                      the same four: D up to this Rep
  Lit(20)  [Rep(20) Lit(20) Rep(20) Lit(20)]
  Rep(20)                                      this pair outputs itself
  Lit(20)  [Rep(20) Lit(0) Lit(0) Lit(t+k)]
  Rep(20)
  Lit(0)   Lit(0)                              (already output by the Rep)
  Lit(t+k) [Rep(t+k) T]                        the last Rep and T
  Rep(t+k)                                     them again: the final block

where h and t are the sizes of H and T and k that of the last Rep. A Rep of
h+5 bytes fits in 40 bits only for a few sizes, so H is padded to one with an
extra field the readers skip.

The CRC-32 of the member is written inside it (in H and T, and in their copies
inside D). CRC-32 is affine over GF(2), so the value equal to the CRC of the
file that holds it solves a 32x32 linear system.

usage: zip_quine.py OUT.zip [MEMBER_NAME]
"""

import io
import struct
import sys
import zipfile
import zlib

UNIT = 5


def _codes(start, groups):
    """[(base, extra bits)] for deflate codes laid out as (count, extra) groups."""
    table = []
    base = start
    for count, extra in groups:
        for _ in range(count):
            table.append((base, extra))
            base += 1 << extra
    return table


# Length symbols 257..284 (285 is 258 alone), distance codes 0..29.
LENGTHS = _codes(3, [(8, 0), (4, 1), (4, 2), (4, 3), (4, 4), (4, 5)])[:28] + [(258, 0)]
DISTANCES = _codes(1, [(4, 0)] + [(2, e) for e in range(1, 14)])


def _find(table, value):
    """(code, extra value, extra bits) of VALUE in a deflate code table."""
    for code in reversed(range(len(table))):
        base, extra = table[code]
        if base <= value < base + (1 << extra):
            return code, value - base, extra
    raise ValueError(value)


def _length_code_bits(symbol):
    """(code, bits) of a fixed-Huffman literal/length symbol."""
    if symbol < 144:
        return 0x30 + symbol, 8
    if symbol < 256:
        return 0x190 + symbol - 144, 9
    if symbol < 280:
        return symbol - 256, 7
    return 0xC0 + symbol - 280, 8


class Bits:
    """Bits packed the deflate way: the first one in a byte's lowest place."""

    def __init__(self):
        self.data = bytearray()
        self.count = 0

    def put(self, value, n):
        """N bits of VALUE, lowest first (header fields, extra bits)."""
        for i in range(n):
            if self.count % 8 == 0:
                self.data.append(0)
            self.data[-1] |= ((value >> i) & 1) << (self.count % 8)
            self.count += 1

    def put_code(self, code, n):
        """A Huffman code of N bits, highest first."""
        for i in reversed(range(n)):
            self.put((code >> i) & 1, 1)

    def put_symbol(self, symbol):
        self.put_code(*_length_code_bits(symbol))


def _copy_bits(length, distance):
    code, _, extra = _find(LENGTHS, length)
    _, bits = _length_code_bits(257 + code)
    return bits + extra + 5 + _find(DISTANCES, distance)[2]


def _splits(n):
    """Ways to copy N bytes at distance N in one to three copies."""
    if 3 <= n <= 258:
        yield [n]
    for a in range(3, min(n - 2, 259)):
        if 3 <= n - a <= 258:
            yield [a, n - a]
    for a in range(3, min(n - 5, 259)):
        for b in range(3, min(n - a - 2, 259)):
            if 3 <= n - a - b <= 258:
                yield [a, b, n - a - b]


def literal(n):
    """The header of Lit(n): a stored block of the n bytes that follow it."""
    return struct.pack("<BHH", 0, n, n ^ 0xFFFF)


def repeat(n, final=False):
    """Rep(n): one fixed-Huffman block of copies at distance n, then empty ones,
    in exactly UNIT bytes (None when no split fits); the final one is a single
    block, as long as it takes, and ends the stream."""
    for chunks in _splits(n):
        used = 3 + sum(_copy_bits(c, n) for c in chunks) + 7
        if final:
            empties = 0
        elif used <= UNIT * 8 and (UNIT * 8 - used) % 10 == 0:
            empties = (UNIT * 8 - used) // 10
        else:
            continue
        bits = Bits()
        bits.put(1 if final else 0, 1)
        bits.put(1, 2)  # fixed Huffman codes
        for length in chunks:
            code, value, extra = _find(LENGTHS, length)
            bits.put_symbol(257 + code)
            bits.put(value, extra)
            code, value, extra = _find(DISTANCES, n)
            bits.put_code(code, 5)
            bits.put(value, extra)
        bits.put_symbol(256)
        for _ in range(empties):
            bits.put(0, 1)
            bits.put(1, 2)
            bits.put_symbol(256)
        return bytes(bits.data)
    return None


DOS_TIME = 12 << 11  # 12:00:00
DOS_DATE = ((2020 - 1980) << 9) | (1 << 5) | 1  # 2020-01-01
PAD_ID = 0x7151  # an extra field no reader knows: skipped


def _wrapping(name, pad, crc, stream_size):
    """H and T: the local header (padded by PAD extra bytes), the central
    directory and its end record."""
    name = name.encode("utf-8")
    extra = struct.pack("<HH", PAD_ID, pad - 4) + bytes(pad - 4) if pad else b""
    head_size = 30 + len(name) + len(extra)
    total = head_size + stream_size + 46 + len(name) + 22
    head = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, DOS_TIME, DOS_DATE, crc, stream_size, total,
                       len(name), len(extra)) + name + extra
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, DOS_TIME, DOS_DATE, crc, stream_size,
                          total, len(name), 0, 0, 0, 0, 0o100644 << 16, 0) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), head_size + stream_size, 0)
    return head, central + end


def _stream(head, tail):
    """D with inflate(D) == head + D + tail (None when the head's size does not
    let Rep(h+5) fit in a unit)."""
    lit_h = literal(len(head) + UNIT)
    rep_h = repeat(len(head) + UNIT)
    rep_u = repeat(4 * UNIT)
    if rep_h is None or rep_u is None:
        return None
    # The last Rep counts its own bytes: grow it until it holds still.
    rep_t = repeat(len(tail) + UNIT, True)
    while True:
        again = repeat(len(tail) + len(rep_t), True)
        if len(again) == len(rep_t):
            rep_t = again
            break
        rep_t = again
    lit_t = literal(len(rep_t) + len(tail))
    lit_1, lit_4, lit_0 = literal(UNIT), literal(4 * UNIT), literal(0)
    parts = [
        lit_h, head, lit_h,
        rep_h,
        lit_1, rep_h,
        lit_1, lit_1,
        lit_4, rep_h, lit_1, lit_1, lit_4,
        rep_u,
        lit_4, rep_u, lit_4, rep_u, lit_4,
        rep_u,
        lit_4, rep_u, lit_0, lit_0, lit_t,
        rep_u,
        lit_0, lit_0,
        lit_t, rep_t, tail,
        rep_t,
    ]
    return b"".join(parts)


def _crc_fixed_point(build):
    """The CRC c with crc32(build(c)) == c, for BUILD placing c's bits at fixed
    places of a file of fixed size (so crc32(build(c)) is affine in c)."""
    base = zlib.crc32(build(0))
    zero = zlib.crc32(bytes(len(build(0))))
    # Column i: what bit i of c changes in the CRC, plus bit i itself.
    columns = []
    for i in range(32):
        columns.append(zlib.crc32(bytes(a ^ b for a, b in zip(build(1 << i), build(0)))) ^ zero ^ (1 << i))
    # Solve sum(c_i * column_i) == base by Gaussian elimination over GF(2).
    rows = []  # (pivot bit, column value, combination of c bits)
    for i, col in enumerate(columns):
        combo = 1 << i
        for pivot, value, c in rows:
            if col >> pivot & 1:
                col ^= value
                combo ^= c
        if col:
            rows.append((col.bit_length() - 1, col, combo))
    target, answer = base, 0
    for pivot, value, combo in rows:
        if target >> pivot & 1:
            target ^= value
            answer ^= combo
    if target:
        return None
    assert zlib.crc32(build(answer)) == answer
    return answer


def make_quine(name="r.zip"):
    """The bytes of a zip whose one member NAME holds those very bytes."""
    for pad in [0] + list(range(4, 200)):
        head, tail = _wrapping(name, pad, 0, 0)
        stream = _stream(head, tail)
        if stream is None:
            continue

        def build(crc, pad=pad, size=len(stream)):
            head, tail = _wrapping(name, pad, crc, size)
            return head + _stream(head, tail) + tail

        crc = _crc_fixed_point(build)
        if crc is not None:
            return build(crc)
    raise ValueError("no zip quine for the name %r" % name)


def check(data, name="r.zip"):
    """Raise ValueError unless DATA is a zip whose member NAME inflates to DATA."""

    def need(ok, what):
        if not ok:
            raise ValueError("not a zip quine: " + what)

    sig, _, _, method, _, _, crc, csize, usize, nlen, elen = struct.unpack("<IHHHHHIIIHH", data[:30])
    need(sig == 0x04034B50 and method == 8 and data[30:30 + nlen] == name.encode("utf-8"), "the local header")
    start = 30 + nlen + elen
    inflater = zlib.decompressobj(-15)
    out = inflater.decompress(data[start:start + csize])
    need(inflater.eof and not inflater.unused_data, "the stream does not end where the header says")
    need(out == data and usize == len(data) and crc == zlib.crc32(data), "the member is not the zip")
    # And as a zip reader sees it, through the central directory, checking
    # the CRC as it reads.
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        need(z.namelist() == [name] and z.read(name) == data, "a zip reader reads another member")


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.split("\n\n")[-1])
    name = sys.argv[2] if len(sys.argv) == 3 else "r.zip"
    data = make_quine(name)
    check(data, name)
    with open(sys.argv[1], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
