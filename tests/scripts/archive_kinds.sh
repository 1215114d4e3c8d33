#!/usr/bin/env bash
# Archives and disc images of every kind the builder enters, made here with
# Python's tarfile/gzip/lzma/bz2, bsdtar, 7z, genisoimage, gcab, zstd and lz4
# (a RAR, which no free tool writes, by hand): each is catalogued as a ZIP
# archive is (a file line, a tree line with its own
# size, a section of its own), and the catalog is then listed, searched and
# compared the way a ZIP's is. Nested archives within and beyond the budget,
# an encrypted 7z, a truncated .tar.gz, a file that is no archive, a real
# folder named x.7z, and a catalog made without entering archives.
set -euo pipefail
cli=$(realpath "$1")
for tool in python3 bsdtar 7z genisoimage zstd lz4 gcab; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
disk=$work/disk
mkdir -p "$disk" "$work/src/docs" "$work/src/empty"
printf 'alpha\n' >"$work/src/docs/alpha.txt"
printf 'beta beta\n' >"$work/src/beta.txt"
printf '%s' 'héllo wörld' >"$work/src/docs/grüße.txt"

python3 - "$work/src" "$disk" <<'EOF'
import bz2, gzip, io, lzma, os, struct, sys, tarfile, zipfile, zlib
src, disk = sys.argv[1], sys.argv[2]

def tar_bytes(members, mode="w"):
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode=mode) as t:
        for name, data in members:
            if data is None:
                info = tarfile.TarInfo(name); info.type = tarfile.DIRTYPE; t.addfile(info)
            else:
                info = tarfile.TarInfo(name); info.size = len(data); t.addfile(info, io.BytesIO(data))
    return buf.getvalue()

def zip_bytes(members):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, data in members:
            z.writestr(name, data)
    return buf.getvalue()

def write(name, data):
    with open(os.path.join(disk, name), "wb") as f:
        f.write(data)

# Plain and compressed tars; "./" prefixes as `tar -C dir .` writes them.
with tarfile.open(os.path.join(disk, "plain.tar"), "w") as t:
    t.add(src, arcname=".")
for name, mode in [("gz.tar.gz", "w:gz"), ("bz.tar.bz2", "w:bz2"), ("xz.tar.xz", "w:xz"), ("short.tgz", "w:gz")]:
    with tarfile.open(os.path.join(disk, name), mode) as t:
        t.add(src, arcname="src")

# Files compressed on their own: one member, named without the suffix.
write("notes.txt.gz", gzip.compress(b"n" * 1500))
write("notes.txt.xz", lzma.compress(b"x" * 2500))
write("notes.txt.bz2", bz2.compress(b"b" * 3500))

# Nested: a ZIP and an ISO-like tar inside a .tar.gz, a tar inside a ZIP.
inner_zip = zip_bytes([("deep/needle-in-zip.txt", b"z" * 10)])
inner_tar = tar_bytes([("in-tar.txt", b"t" * 20)])
write("nest.tar.gz", gzip.compress(tar_bytes([("lib/inner.zip", inner_zip), ("inner.tar", inner_tar)])))
write("outer.zip", zip_bytes([("sub/inner.tar", inner_tar)]))

# Nested deeper than the budget allows (32 archives): 34 tars in a chain.
data = tar_bytes([("bottom.txt", b"b")])
for level in range(33, 0, -1):
    data = tar_bytes([("n%02d.tar" % level, data)])
write("chain.tar", data)

# Cut short: the members before the cut are listed.
big = tar_bytes([("first.txt", b"1" * 100)] + [("f%03d.bin" % i, os.urandom(4000)) for i in range(40)])
whole = gzip.compress(big)
write("cut.tar.gz", whole[: len(whole) * 2 // 3])

# A RAR 4 archive of stored members, block by block (header CRCs are the low
# 16 bits of CRC-32; names use '\\').
def rar_block(htype, flags, body):
    head = struct.pack("<BHH", htype, flags, 7 + len(body)) + body
    return struct.pack("<H", zlib.crc32(head) & 0xFFFF) + head
rar = b"Rar!\x1a\x07\x00" + rar_block(0x73, 0, b"\0" * 6)
for name, data in [("docs", None), ("docs\\alpha.txt", b"alpha\n"), ("beta.txt", b"beta beta\n")]:
    flags = 0x8000 | (0xE0 if data is None else 0)
    data = data or b""
    body = struct.pack("<IIBIIBBHI", len(data), len(data), 2, zlib.crc32(data), 0x21, 20, 0x30,
                       len(name), 0x10 if data == b"" else 0x20) + name.encode()
    rar += rar_block(0x74, flags, body) + data
write("arch.rar", rar + rar_block(0x7B, 0x4000, b""))

# Not an archive at all, and a ZIP under a tar's name (content decides).
write("fake.iso", b"this is no disc image\n" * 10)
write("really-zip.tar", zip_bytes([("from-zip.txt", b"q" * 30)]))
EOF

# Formats Python cannot write.
(cd "$work/src" && bsdtar --format cpio -cf "$disk/arch.cpio" docs beta.txt)
(cd "$work/src" && bsdtar --format xar -cf "$disk/arch.xar" docs beta.txt)
(cd "$work/src" && gcab -c "$disk/arch.cab" docs/alpha.txt docs/grüße.txt beta.txt)
(cd "$work/src" && bsdtar -cf - docs beta.txt | zstd -q -o "$disk/zs.tar.zst")
(cd "$work/src" && bsdtar -cf - docs beta.txt | lz4 -q - "$disk/lz.tar.lz4")
zstd -q -o "$disk/single.txt.zst" "$work/src/beta.txt"
(cd "$work/src" && 7z a -bd -y "$disk/seven.7z" docs beta.txt >/dev/null)
(cd "$work/src" && 7z a -bd -y -psecret -mhe=off "$disk/locked.7z" docs beta.txt >/dev/null)
(cd "$work/src" && 7z a -bd -y -psecret -mhe=on "$disk/sealed.7z" docs beta.txt >/dev/null)
genisoimage -quiet -J -R -V DISC -o "$disk/disc.iso" "$work/src"
mkdir -p "$disk/x.7z" "$disk/Backup.Tar.Gz"
printf 'inside a folder\n' >"$disk/x.7z/real.txt"
printf 'also\n' >"$disk/Backup.Tar.Gz/real2.txt"

cd "$work"
"$cli" create "$disk" cat.KT >create.out 2>create.err
"$cli" create "$disk" plain.KT --no-archives >/dev/null 2>plain.err

python3 - "$disk" <<'EOF'
import sys
disk = sys.argv[1]
tree = open("cat.KT", "rb").read().decode()
lst = open("cat.kl", "rb").read().decode()
err = open("create.err").read()
fails = []

def check(cond, what):
    if not cond:
        fails.append(what)

def section(path):
    head = "folder:" + path + "\r\n"
    i = lst.find(head)
    if i < 0:
        return None
    body = lst[i + len(head):]
    if not body.startswith(" "):
        return []
    j = body.find("\r\nfolder:")
    body = body if j < 0 else body[: j + 2]
    return [l.strip().rsplit(" ", 1)[0].strip() for l in body.split("\r\n") if l.strip()]

top = section(disk)
tree_names = [l.strip().rsplit(" ", 1)[0].strip() for l in tree.split("\r\n") if l.startswith("\t") and not l.startswith("\t\t")]
archives = ["plain.tar", "gz.tar.gz", "bz.tar.bz2", "xz.tar.xz", "short.tgz", "zs.tar.zst", "lz.tar.lz4",
            "arch.cpio", "arch.xar", "arch.cab", "arch.rar", "seven.7z", "locked.7z", "disc.iso", "notes.txt.gz", "notes.txt.xz",
            "notes.txt.bz2", "single.txt.zst", "nest.tar.gz", "outer.zip", "chain.tar", "cut.tar.gz",
            "sealed.7z", "fake.iso", "really-zip.tar"]
for a in archives:
    check(a in top, a + ": file line in the parent's section")
    check(a in tree_names, a + ": tree line")
    check(section(disk + "/" + a) is not None, a + ": section of its own")

# Contents, folders inside included.
for a, base in [("plain.tar", ""), ("gz.tar.gz", "/src"), ("bz.tar.bz2", "/src"), ("xz.tar.xz", "/src"),
                ("short.tgz", "/src"), ("zs.tar.zst", ""), ("lz.tar.lz4", ""), ("arch.cpio", ""),
                ("arch.xar", ""), ("arch.cab", ""), ("seven.7z", ""), ("locked.7z", ""), ("disc.iso", "")]:
    p = disk + "/" + a + base
    check(section(p) is not None and "beta.txt" in section(p), a + ": beta.txt listed")
    docs = section(p + "/docs")
    check(docs is not None and "alpha.txt" in docs and "grüße.txt" in docs, a + ": docs/ listed with its names")
check(section(disk + "/plain.tar/.") is None, "no folder named '.'")
check(section(disk + "/arch.rar") == ["beta.txt"] and section(disk + "/arch.rar/docs") == ["alpha.txt"], "RAR listed")
check(section(disk + "/gz.tar.gz/src/empty") is not None, "an empty folder inside a tar")
for a, member in [("notes.txt.gz", "notes.txt"), ("notes.txt.xz", "notes.txt"),
                  ("notes.txt.bz2", "notes.txt"), ("single.txt.zst", "single.txt")]:
    check(section(disk + "/" + a) == [member], a + ": its one member")
check("notes.txt" + " " * 8 + "2KB" in lst, "the single member's size is its uncompressed size")

# Nesting: a ZIP inside a .tar.gz, a tar inside a ZIP.
check(section(disk + "/nest.tar.gz/lib/inner.zip/deep") == ["needle-in-zip.txt"], "zip in tar.gz entered")
check(section(disk + "/nest.tar.gz/inner.tar") == ["in-tar.txt"], "tar in tar.gz entered")
check(section(disk + "/outer.zip/sub/inner.tar") == ["in-tar.txt"], "tar in zip entered")
chain = disk + "/chain.tar" + "".join("/n%02d.tar" % i for i in range(1, 32))
check(section(chain) == ["n32.tar"], "the chain is entered 32 archives deep")
check(section(chain + "/n32.tar") == [], "the 33rd archive is listed, not entered")
check((chain + "/n32.tar: archive nested more than 32 archives deep, not entered") in err, "budget message")

# Damage, encryption, no archive: listed as far as readable, with a message.
cut = section(disk + "/cut.tar.gz")
check(cut is not None and "first.txt" in cut and 0 < len(cut) < 41, "truncated tar.gz listed in part")
check(disk + "/cut.tar.gz: archive damaged or cut short" in err, "truncation message names the archive")
check(disk + "/locked.7z: encrypted archive" in err, "encrypted 7z message")
check(disk + "/sealed.7z: " in err and section(disk + "/sealed.7z") == [], "7z with encrypted names")
check(disk + "/fake.iso: not an archive of a known kind" in err, "no archive")
check(section(disk + "/really-zip.tar") == ["from-zip.txt"], "a ZIP is known by its content")

# Real folders with archive names stay folders, with their extension in capitals.
check("x.7Z" in tree_names and "x.7Z" not in top and section(disk + "/x.7Z") == ["real.txt"], "folder x.7z")
check("Backup.Tar.GZ" in tree_names and section(disk + "/Backup.Tar.GZ") == ["real2.txt"], "folder Backup.Tar.Gz")

# Without entering archives: plain files, nothing below them.
plain_tree = open("plain.KT", "rb").read().decode()
plain_list = open("plain.kl", "rb").read().decode()
check("gz.tar.gz" not in plain_tree and "disc.iso" not in plain_tree, "--no-archives: no archive tree lines")
check("folder:" + disk + "/gz.tar.gz" not in plain_list and " gz.tar.gz " in plain_list, "--no-archives: file lines only")

if fails:
    print("FAIL:\n  " + "\n  ".join(fails))
    print(err)
    sys.exit(1)
EOF

# The readers: ls marks archives 'z' and the real folder 'd'; entering works by path.
ls_top=$("$cli" ls cat.KT)
for a in gz.tar.gz seven.7z disc.iso notes.txt.gz outer.zip arch.xar arch.rar arch.cab; do
  grep -qP "^z\t$a\t" <<<"$ls_top" || { echo "FAIL: ls shows $a as an archive"; echo "$ls_top"; exit 1; }
done
grep -qP "^d\tx\.7Z\t" <<<"$ls_top" || { echo "FAIL: ls shows x.7Z as a folder"; exit 1; }
if grep -qP "^d\t(gz\.tar\.gz|seven\.7z|disc\.iso)\t" <<<"$ls_top"; then echo "FAIL: an archive listed as a folder"; exit 1; fi
"$cli" ls cat.KT seven.7z/docs | grep -qP "^-\talpha\.txt\t" || { echo "FAIL: ls inside a 7z"; exit 1; }
"$cli" ls cat.KT nest.tar.gz/lib | grep -qP "^z\tinner\.zip\t" || { echo "FAIL: ls nested zip"; exit 1; }
plain_ls=$("$cli" ls plain.KT)
grep -qP "^-\tgz\.tar\.gz\t" <<<"$plain_ls" || { echo "FAIL: --no-archives catalog shows gz.tar.gz as a file"; echo "$plain_ls"; exit 1; }

# Find and the collection search reach members as they reach a ZIP's.
"$cli" find cat.KT needle-in-zip | grep -q "nest.tar.gz/lib/inner.zip/deep" || { echo "FAIL: find"; exit 1; }
"$cli" find cat.KT grüße | grep -q "disc.iso/docs" || { echo "FAIL: find in an ISO"; exit 1; }
"$cli" search in-tar "$work" | grep -q "outer.zip/sub/inner.tar" || { echo "FAIL: search"; exit 1; }

# Compare: a member changed inside a .tar.xz is reported at its path.
rm "$disk/xz.tar.xz"
python3 - "$work/src" "$disk" <<'EOF'
import sys, tarfile, os
open(os.path.join(sys.argv[1], "docs", "alpha.txt"), "w").write("alpha" * 500)
with tarfile.open(os.path.join(sys.argv[2], "xz.tar.xz"), "w:xz") as t:
    t.add(sys.argv[1], arcname="src")
EOF
"$cli" create "$disk" new.KT >/dev/null 2>&1
set +e
diff_out=$("$cli" diff cat.KT new.KT)
status=$?
set -e
[ $status -eq 1 ] || { echo "FAIL: diff exit status $status"; exit 1; }
grep -q "xz.tar.xz/src/docs/alpha.txt" <<<"$diff_out" || { echo "FAIL: diff names the member"; echo "$diff_out"; exit 1; }
if grep -q "gz.tar.gz" <<<"$diff_out"; then echo "FAIL: diff reports an unchanged archive"; echo "$diff_out"; exit 1; fi
echo OK
