#!/usr/bin/env bash
# Gathers the seed corpora: the small files under fuzz/corpus, the emulator's seeds (fuzz_seeds),
# the demo firmware's files, and archives made from it, some of them hostile.
# Usage: fuzz/seeds.sh BUILD-DIR OUT-DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
cp -r fuzz/corpus/. "$out/"
"$build/fuzz/fuzz_seeds" "$out"

demo=sim/demo-firmware
mkdir -p "$out/setup_dat" "$out/sectioned" "$out/flash_text_form" "$out/tekhex" "$out/archive"
for setup in "$demo"/*/*/*/setup.dat; do
  model=$(echo "$setup" | cut -d/ -f3)
  cp "$setup" "$out/setup_dat/$model.dat"
  cp "$setup" "$out/sectioned/$model.dat"
done
for file in "$demo"/*/*/*/*.APF "$demo"/*/*/*/*.X; do
  model=$(echo "$file" | cut -d/ -f3)
  case "$file" in
    *.APF) cp "$file" "$out/flash_text_form/$model-$(basename "$file")" ;;
    *.X) cp "$file" "$out/tekhex/$model-$(basename "$file")" ;;
  esac
done

python3 - "$demo" "$out/archive" <<'PY'
import os, stat, sys, zipfile

demo, out = sys.argv[1], sys.argv[2]

def write(name, entries, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(os.path.join(out, name), "w", method) as z:
        for entry, data in entries:
            z.writestr(entry, data)

for model in sorted(os.listdir(demo)):
    folder = os.path.join(demo, model, "0001", "103")
    files = []
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            files.append((name, f.read()))
    write(model + ".zip", files)
    write(model + "-stored.zip", files, zipfile.ZIP_STORED)

base = open(os.path.join(demo, "QV-3310", "0001", "103", "setup.dat"), "rb").read()
# Names that must never become paths, a link, a hidden file, and a file longer than listed.
write("escapes.zip", [("setup.dat", base), ("../escape.txt", b"x"), ("/tmp/absolute.txt", b"x"),
                      ("sub/dir.txt", b"x"), ("back\\slash.txt", b"x")])
link = zipfile.ZipInfo("BOOT.X")
link.create_system = 3
link.external_attr = (stat.S_IFLNK | 0o777) << 16
with zipfile.ZipFile(os.path.join(out, "link.zip"), "w") as z:
    z.writestr("setup.dat", base)
    z.writestr(link, "/etc/passwd")
hidden = (b"[VERSION]\r\n1\r\n[DEVICE]\r\nType=QV-3310\r\nID=0001\r\nImage=103\r\n"
          b"[FILES]\r\n.hidden.apf|4\r\n")
write("hidden.zip", [("setup.dat", hidden), (".hidden.apf", b"1234")])
write("longer.zip", [("setup.dat", hidden), (".hidden.apf", b"12345")])
PY
