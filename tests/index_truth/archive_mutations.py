"""Mutations of small archives for the index-against-extraction fuzzer.

Each mutation takes (rng, data) and returns (new_data, description) or None when
it does not apply to these bytes. Byte-level mutations apply to anything; the
structure-aware ones parse the format just enough to change one field and keep
the rest consistent (offsets, sizes, checksums) so that a reader gets past its
first checks and meets the change itself.
"""

import gzip
import struct
import zlib

# Names a reader must take care with: dots, slashes, separators of other
# systems, clashes, bytes that are not UTF-8.
ODD_NAMES = [
    b".", b"..", b"sub/.", b"sub/..", b"a/./b.txt", b"a/../b.txt", b"../escape.txt", b"/abs.txt",
    b"sub/", b"x//y.txt", b"./lead.txt", b"sub\\back.txt", b"c:drive.txt", b"dir/", b"hello.txt/",
    b"hello.txt", b"sub/inner.txt", b"sub", b"sub/inner.txt/x", b"caf\xc3\xa9.txt", b"bad\xff\xfe.txt",
    b"new\nline.txt", b"tab\tname", b"under_score", b"blank name", b" lead-blank", b"trail-blank ",
    b"trail-dot.", b"CON", b"a" * 120, b"d/" * 30 + b"deep", b"", b"/", b"//", b"-dash",
    b"sub/./inner.txt", b"SUB/INNER.TXT", b"\xef\xbb\xbfbom.txt", b"nul\x00after",
]


def pick_name(rng, old=b""):
    if old and rng.random() < 0.3:
        # A small change of the old name: one byte replaced by a character that matters.
        pos = rng.randrange(len(old))
        return old[:pos] + rng.choice([b"/", b".", b"\\", b":", b"\x00", b"_", b"\xc3", b"\n"]) + old[pos + 1:]
    return rng.choice(ODD_NAMES)


# ---------------------------------------------------------------- byte level

def bit_flip(rng, data):
    if not data:
        return None
    b = bytearray(data)
    flips = []
    for _ in range(rng.randint(1, 4)):
        pos = rng.randrange(len(b))
        bit = rng.randrange(8)
        b[pos] ^= 1 << bit
        flips.append("%d.%d" % (pos, bit))
    return bytes(b), "bit flip at " + ",".join(flips)


def byte_set(rng, data):
    if not data:
        return None
    b = bytearray(data)
    sets = []
    for _ in range(rng.randint(1, 4)):
        pos = rng.randrange(len(b))
        value = rng.choice([0, 0xFF, 0x7F, 0x80, 0x2F, 0x2E, 0x30, 0x37, 0x20, rng.randrange(256)])
        b[pos] = value
        sets.append("%d=%02x" % (pos, value))
    return bytes(b), "byte set " + ",".join(sets)


def truncate(rng, data):
    if len(data) < 2:
        return None
    cut = rng.randrange(1, len(data))
    return data[:cut], "truncated to %d of %d" % (cut, len(data))


def duplicate_range(rng, data):
    if len(data) < 4:
        return None
    a = rng.randrange(len(data) - 1)
    n = rng.randint(1, min(512, len(data) - a))
    return data[:a + n] + data[a:a + n] + data[a + n:], "range %d+%d doubled" % (a, n)


def zero_range(rng, data):
    if len(data) < 4:
        return None
    a = rng.randrange(len(data) - 1)
    n = rng.randint(1, min(512, len(data) - a))
    return data[:a] + b"\0" * n + data[a + n:], "range %d+%d zeroed" % (a, n)


def append_junk(rng, data):
    junk = rng.choice([b"\0" * rng.randint(1, 1024), bytes(rng.randrange(256) for _ in range(rng.randint(1, 64))),
                       data[:rng.randint(1, max(1, len(data)))]])
    return data + junk, "%d bytes appended" % len(junk)


BYTE_MUTATIONS = [bit_flip, byte_set, truncate, duplicate_range, zero_range, append_junk]


# ---------------------------------------------------------------- zip

class ZipEntry:
    pass


def parse_zip(data):
    """Entries (local and central fields, data, descriptor) of a plain zip, or None."""
    eocd = data.rfind(b"PK\x05\x06")
    if eocd < 0 or eocd + 22 > len(data):
        return None
    (_, _, _, _, count, cd_size, cd_off, clen) = struct.unpack_from("<IHHHHIIH", data, eocd)
    entries = []
    pos = cd_off
    for _ in range(count):
        if data[pos:pos + 4] != b"PK\x01\x02":
            return None
        e = ZipEntry()
        (e.made_by, e.need, e.flags, e.method, e.time, e.date, e.crc, e.csize, e.usize, nlen, xlen, cmlen,
         e.disk, e.iattr, e.eattr, e.lho) = struct.unpack_from("<HHHHHHIIIHHHHHII", data, pos + 4)
        p = pos + 46
        e.name = data[p:p + nlen]
        e.extra = data[p + nlen:p + nlen + xlen]
        e.comment = data[p + nlen + xlen:p + nlen + xlen + cmlen]
        pos = p + nlen + xlen + cmlen
        lh = e.lho
        if data[lh:lh + 4] != b"PK\x03\x04":
            return None
        (e.l_need, e.l_flags, e.l_method, e.l_time, e.l_date, e.l_crc, e.l_csize, e.l_usize, lnlen,
         lxlen) = struct.unpack_from("<HHHHHIIIHH", data, lh + 4)
        q = lh + 30
        e.l_name = data[q:q + lnlen]
        e.l_extra = data[q + lnlen:q + lnlen + lxlen]
        q += lnlen + lxlen
        e.payload = data[q:q + e.csize]
        q += e.csize
        e.descriptor = b""
        if e.l_flags & 8:
            n = 16 if data[q:q + 4] == b"PK\x07\x08" else 12
            e.descriptor = data[q:q + n]
        entries.append(e)
    comment = data[eocd + 22:eocd + 22 + clen]
    return entries, comment


def write_zip(entries, comment):
    out = bytearray()
    for e in entries:
        e.new_lho = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, e.l_need, e.l_flags, e.l_method, e.l_time, e.l_date,
                           e.l_crc, e.l_csize, e.l_usize, len(e.l_name), len(e.l_extra))
        out += e.l_name + e.l_extra + e.payload + e.descriptor
    cd_off = len(out)
    for e in entries:
        out += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, e.made_by, e.need, e.flags, e.method, e.time, e.date,
                           e.crc, e.csize, e.usize, len(e.name), len(e.extra), len(e.comment), e.disk, e.iattr,
                           e.eattr, e.new_lho)
        out += e.name + e.extra + e.comment
    cd_size = len(out) - cd_off
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), cd_size, cd_off, len(comment))
    out += comment
    return bytes(out)


def zip_structure(rng, data):
    parsed = parse_zip(data)
    if not parsed:
        return None
    entries, comment = parsed
    if not entries:
        return None
    e = rng.choice(entries)
    old = e.name
    kind = rng.choice(["cd-rename", "local-rename", "both-rename", "trailing-slash", "unicode-path",
                       "dos-folder-attr", "dot-name", "clash", "utf8-flag", "encrypted-flag", "method",
                       "unix-mode", "file-under-file"])
    if kind == "cd-rename":
        e.name = pick_name(rng, old)
    elif kind == "local-rename":
        e.l_name = pick_name(rng, old)
    elif kind == "both-rename":
        e.name = e.l_name = pick_name(rng, old)
    elif kind == "trailing-slash":
        e.name = old + b"/"
        if rng.random() < 0.5:
            e.l_name = e.name
    elif kind == "unicode-path":
        other = pick_name(rng, old)
        good_crc = rng.random() < 0.7
        crc = zlib.crc32(old) if good_crc else zlib.crc32(old) ^ 0x5A5A
        field = struct.pack("<HHBI", 0x7075, 5 + len(other), 1, crc & 0xFFFFFFFF) + other
        e.extra += field
        if rng.random() < 0.5:
            e.l_extra += field
        kind += " %r (%s crc)" % (other, "good" if good_crc else "bad")
    elif kind == "dos-folder-attr":
        e.eattr |= 0x10
        if rng.random() < 0.5:
            e.made_by = (e.made_by & 0xFF)  # host 0: MS-DOS, the attribute is what counts
            e.eattr &= 0xFFFF
            kind += " (MS-DOS host)"
    elif kind == "dot-name":
        e.name = rng.choice([b".", b"..", b"sub/.", b"sub/..", old + b"/.", old + b"/..", old + b"/"])
        if rng.random() < 0.7:
            e.l_name = e.name
    elif kind == "clash":
        other = rng.choice(entries)
        e.name = e.l_name = other.name if other is not e else old
        if other is e:
            entries.append(e)  # the same entry twice
    elif kind == "utf8-flag":
        e.flags ^= 0x800
        e.l_flags ^= 0x800
        if rng.random() < 0.5:
            e.name = e.l_name = b"bad\xff\xfe-" + old
    elif kind == "encrypted-flag":
        e.flags |= 1
        e.l_flags |= 1
    elif kind == "method":
        m = rng.choice([0, 1, 6, 9, 12, 14, 93, 95, 98, 99, 0xFFFF])
        e.method = m
        if rng.random() < 0.5:
            e.l_method = m
        kind += " %d" % m
    elif kind == "unix-mode":
        mode = rng.choice([0o120777, 0o040755, 0o010644, 0o020644, 0o060644, 0o140644, 0o000644, 0o170777])
        e.made_by = (3 << 8) | (e.made_by & 0xFF)
        e.eattr = (mode << 16) | (e.eattr & 0xFFFF)
        kind += " %o" % mode
    elif kind == "file-under-file":
        files = [x for x in entries if not x.name.endswith(b"/")]
        if not files:
            return None
        e.name = e.l_name = rng.choice(files).name + b"/under.txt"
    return write_zip(entries, comment), "zip %s of %r -> %r" % (kind, old, e.name)


# ---------------------------------------------------------------- tar

def tar_headers(data):
    """Offsets of the tar headers, walking by the size fields."""
    offsets = []
    pos = 0
    while pos + 512 <= len(data):
        block = data[pos:pos + 512]
        if block == b"\0" * 512:
            break
        offsets.append(pos)
        field = block[124:136]
        if field[0] & 0x80:
            size = int.from_bytes(field[1:], "big")
        else:
            try:
                size = int(field.strip(b"\0 ") or b"0", 8)
            except ValueError:
                break
        pos += 512 + (size + 511) // 512 * 512
    return offsets


def tar_fix_checksum(b, h):
    b[h + 148:h + 156] = b" " * 8
    total = sum(b[h:h + 512])
    b[h + 148:h + 156] = b"%06o\0 " % total


def tar_structure(rng, data):
    heads = tar_headers(data)
    if not heads:
        return None
    b = bytearray(data)
    h = rng.choice(heads)
    fix = rng.random() < 0.85
    kind = rng.choice(["typeflag", "typeflag", "prefix", "name", "magic", "mode", "linkname", "size"])
    if kind == "typeflag":
        flag = rng.choice(b"01234567gxLKVMNSD") if rng.random() < 0.95 else 0
        b[h + 156] = flag
        desc = "type %r" % chr(flag)
    elif kind == "prefix":
        value = rng.choice([b"pre/fix", b"15307457206\x0014571253277\x00", b"../up", b"caf\xc3\xa9",
                            b"a" * 155, b"/abs", b"x\\y", b"12345670123", b"\x80\x01"])
        b[h + 345:h + 500] = value[:155].ljust(155, b"\0")
        desc = "prefix %r" % value
    elif kind == "name":
        name = pick_name(rng, bytes(b[h:h + 100]).rstrip(b"\0"))
        b[h:h + 100] = name[:100].ljust(100, b"\0")
        desc = "name %r" % name
    elif kind == "magic":
        magic = rng.choice([b"ustar\x0000", b"ustar  \x00", b"\0" * 8, b"ustar\x00\x00\x00"])
        b[h + 257:h + 265] = magic
        desc = "magic %r" % magic
    elif kind == "mode":
        mode = rng.choice([b"0000777\0", b"0004755\0", b"0170777\0", b"0120777\0", b"zzzzzzz\0"])
        b[h + 100:h + 108] = mode
        desc = "mode %r" % mode
    elif kind == "linkname":
        target = rng.choice([b"hello.txt", b"../../etc/passwd", b"/abs", b"sub", b"missing"])
        b[h + 157:h + 257] = target.ljust(100, b"\0")
        desc = "linkname %r" % target
    else:
        size = rng.choice([0, 1, 511, 512, 513, 1 << 20, 0o77777777777])
        b[h + 124:h + 136] = b"%011o\0" % size
        desc = "size %d" % size
    if fix:
        tar_fix_checksum(b, h)
    return bytes(b), "tar header at %d %s%s" % (h, desc, "" if fix else " (checksum not fixed)")


def tgz_structure(rng, data):
    try:
        inner = gzip.decompress(data)
    except Exception:
        return None
    mutated = tar_structure(rng, inner)
    if not mutated:
        return None
    return gzip.compress(mutated[0], mtime=0), "inside gzip: " + mutated[1]


# ---------------------------------------------------------------- 7z

def sevenz_structure(rng, data):
    if len(data) < 32 or data[:6] != b"7z\xbc\xaf\x27\x1c":
        return None
    b = bytearray(data)
    kind = rng.choice(["start-crc", "version", "next-crc", "header-byte-crcs-fixed", "next-size",
                       "packed-byte"])
    next_off, next_size = struct.unpack_from("<QQ", b, 12)
    hdr = 32 + next_off
    if kind == "start-crc":
        b[8 + rng.randrange(4)] ^= 1 << rng.randrange(8)
    elif kind == "version":
        pos = rng.choice([6, 7])
        b[pos] = rng.choice([0, 1, 2, 3, 4, 5, 0x7F, 0xFF])
        kind += " byte %d=%d" % (pos, b[pos])
    elif kind == "next-crc":
        b[28 + rng.randrange(4)] ^= 1 << rng.randrange(8)
        struct.pack_into("<I", b, 8, zlib.crc32(bytes(b[12:32])))
    elif kind == "header-byte-crcs-fixed":
        if next_size == 0 or hdr + next_size > len(b):
            return None
        pos = hdr + rng.randrange(next_size)
        b[pos] = rng.choice([0, 1, 0xFF, b[pos] ^ 0x01, b[pos] ^ 0x80])
        struct.pack_into("<I", b, 28, zlib.crc32(bytes(b[hdr:hdr + next_size])))
        struct.pack_into("<I", b, 8, zlib.crc32(bytes(b[12:32])))
        kind += " at %d" % pos
    elif kind == "next-size":
        struct.pack_into("<Q", b, 20, max(0, next_size + rng.choice([-1, 1, 100, -next_size])))
        struct.pack_into("<I", b, 8, zlib.crc32(bytes(b[12:32])))
    else:
        if next_off == 0:
            return None
        pos = 32 + rng.randrange(min(next_off, len(b) - 32))
        b[pos] ^= 1 << rng.randrange(8)
        kind += " at %d" % pos
    return bytes(b), "7z " + kind


# ---------------------------------------------------------------- cpio

def cpio_headers(data):
    out = []
    pos = 0
    while pos + 76 <= len(data):
        magic = data[pos:pos + 6]
        if magic in (b"070701", b"070702"):
            try:
                fields = [int(data[pos + 6 + 8 * i:pos + 14 + 8 * i], 16) for i in range(13)]
            except ValueError:
                break
            namesize, filesize = fields[11], fields[6]
            name = data[pos + 110:pos + 110 + namesize - 1]
            out.append(("newc", pos, name))
            p = (pos + 110 + namesize + 3) & ~3
            pos = (p + filesize + 3) & ~3
        elif magic == b"070707":
            try:
                namesize = int(data[pos + 59:pos + 65], 8)
                filesize = int(data[pos + 65:pos + 76], 8)
            except ValueError:
                break
            name = data[pos + 76:pos + 76 + namesize - 1]
            out.append(("odc", pos, name))
            pos += 76 + namesize + filesize
        else:
            break
        if name == b"TRAILER!!!":
            out.pop()
            break
    return out


def cpio_structure(rng, data):
    heads = cpio_headers(data)
    if not heads:
        return None
    fmt, h, name = rng.choice(heads)
    b = bytearray(data)
    kind = rng.choice(["mode", "mode", "nlink", "name"])
    if kind == "mode":
        mode = rng.choice([0o100644, 0o040755, 0o120777, 0o010644, 0o020644, 0o060644, 0o140644, 0o000644,
                           0o170777, 0o104755, 0o100000, 0o040000]) | (rng.randrange(0o1000) if rng.random() < 0.3 else 0)
        if fmt == "newc":
            b[h + 14:h + 22] = b"%08X" % mode
        else:
            b[h + 18:h + 24] = b"%06o" % (mode & 0o777777)
        desc = "mode %o" % mode
    elif kind == "nlink":
        n = rng.choice([0, 2, 3, 1000])
        if fmt == "newc":
            b[h + 38:h + 46] = b"%08X" % n
        else:
            b[h + 36:h + 42] = b"%06o" % n
        desc = "nlink %d" % n
    else:
        start = h + (110 if fmt == "newc" else 76)
        new = pick_name(rng, name)[:len(name)].ljust(len(name), b"_")
        if not name:
            return None
        b[start:start + len(name)] = new
        desc = "name %r -> %r" % (name, new)
    return bytes(b), "cpio %s entry %r %s" % (fmt, name, desc)


# ---------------------------------------------------------------- ar

def ar_structure(rng, data):
    if not data.startswith(b"!<arch>\n"):
        return None
    heads = []
    pos = 8
    while pos + 60 <= len(data):
        try:
            size = int(data[pos + 48:pos + 58].strip() or b"0")
        except ValueError:
            break
        heads.append(pos)
        pos += 60 + size + (size & 1)
    if not heads:
        return None
    h = rng.choice(heads)
    b = bytearray(data)
    kind = rng.choice(["mode", "name", "size"])
    if kind == "mode":
        mode = rng.choice([b"100644", b"120777", b"40755", b"20644", b"10644", b"0", b"zz", b"170777"])
        b[h + 40:h + 48] = mode.ljust(8)
        desc = "mode %r" % mode
    elif kind == "name":
        name = rng.choice([b"../up/", b"/", b"//", b"a/b/", b"/0", b"x.o", b"hello.txt/", b"sp ace/",
                           b"bad\xff/", b"back\\s/", b"co:lon/"])
        b[h:h + 16] = name[:16].ljust(16)
        desc = "name %r" % name
    else:
        size = rng.choice([b"0", b"1", b"999999", b"-1", b"abc"])
        b[h + 48:h + 58] = size.ljust(10)
        desc = "size %r" % size
    return bytes(b), "ar member at %d %s" % (h, desc)


# ---------------------------------------------------------------- gzip

def gzip_structure(rng, data):
    if len(data) < 18 or data[:2] != b"\x1f\x8b":
        return None
    flags = data[3]
    pos = 10
    if flags & 4:
        xlen = struct.unpack_from("<H", data, pos)[0]
        pos += 2 + xlen
    name = None
    if flags & 8:
        end = data.index(b"\0", pos)
        name = data[pos:end]
        pos = end + 1
    body = data[pos:]
    kind = rng.choice(["name", "name", "drop-name", "comment", "trailer", "second-member", "os", "hcrc"])
    head = bytearray(data[:10])
    if kind == "name":
        new = pick_name(rng, name or b"")
        if b"\0" in new:
            new = new.replace(b"\0", b"")
        head[3] = (flags | 8) & ~4 & ~16 & ~2
        out = bytes(head) + new + b"\0" + body
        desc = "name %r -> %r" % (name, new)
    elif kind == "drop-name":
        head[3] = flags & ~8 & ~4 & ~16 & ~2
        out = bytes(head) + body
        desc = "stored name %r dropped" % (name,)
    elif kind == "comment":
        head[3] = (flags | 16) & ~4 & ~2
        out = bytes(head) + ((name + b"\0") if name is not None else b"") + b"a comment\0" + body
        if name is None:
            head[3] &= ~8
            out = bytes(head) + b"a comment\0" + body
        desc = "comment added"
    elif kind == "trailer":
        b = bytearray(data)
        b[len(b) - rng.randrange(1, 9)] ^= 0x40
        out = bytes(b)
        desc = "trailer (CRC or size) damaged"
    elif kind == "second-member":
        other = gzip.compress(b"second\n", mtime=0)
        other = other[:3] + b"\x08" + other[4:10] + b"second.txt\0" + other[10:]
        out = data + other
        desc = "a second member named second.txt"
    elif kind == "os":
        head[9] = rng.choice([0, 3, 11, 255])
        out = bytes(head) + data[10:]
        desc = "os byte %d" % head[9]
    else:
        head[3] = flags | 2
        out = bytes(head) + data[10:pos] + b"\0\0" + body
        desc = "header CRC flag with a wrong CRC"
    return out, "gzip " + desc


STRUCTURE_MUTATIONS = {
    "zip": zip_structure,
    "tar": tar_structure,
    "tgz": tgz_structure,
    "7z": sevenz_structure,
    "cpio": cpio_structure,
    "ar": ar_structure,
    "gz": gzip_structure,
}


def mutate(rng, data, family):
    """One variant of DATA: one to three mutations, structure-aware about half the time."""
    steps = []
    for _ in range(rng.choice([1, 1, 1, 2, 2, 3])):
        result = None
        structure = STRUCTURE_MUTATIONS.get(family)
        if structure and rng.random() < 0.55:
            try:
                result = structure(rng, data)
            except (ValueError, IndexError, struct.error):
                result = None
        if result is None:
            result = rng.choice(BYTE_MUTATIONS)(rng, data)
        if result is None:
            continue
        data, desc = result
        steps.append(desc)
    return data, steps
