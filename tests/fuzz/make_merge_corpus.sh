#!/usr/bin/env bash
# Writes the seeds of merge_fuzz into tests/fuzz/merge_fuzz_corpus/ from small counts by the
# quorvane-count given (default build/count/quorvane-count): whole partials and pairs of
# shards, each read as it is (a first byte of 0) and with its checksums remade (1), and some
# damaged: cut short, a byte more, a bit flipped.
# Usage: bash tests/fuzz/make_merge_corpus.sh [QUORVANE_COUNT]
set -euo pipefail
count=$(realpath "${1:-build/count/quorvane-count}")
corpus=$(realpath tests/fuzz)/merge_fuzz_corpus
temporary=$(mktemp -d)
trap 'rm -rf "$temporary"' EXIT
mkdir -p "$corpus"
# Named from the folder they are in, the partials hold short names that stay the same.
cd "$temporary"
work=.

printf 'the cat sat on the mat\nThe Cat SAT down on the mat\n' > "$work/cats.txt"
printf 'caf\xc3\xa9 cr\xc3\xa8me\r\nCAF\xc3\x89 br\xc3\xbbl\xc3\xa9e, caf\xc3\xa9 cr\xc3\xa8me\r\n' > "$work/cafe.txt"
printf 'a b c d\ne f g h\na b c d\n' > "$work/letters.txt"

seed() {  # NAME FILE...: both readings of the files' bytes one after the other
  { printf '\0'; cat "${@:2}"; } > "$corpus/$1"
  { printf '\1'; cat "${@:2}"; } > "$corpus/$1-resealed"
}

for text in cats cafe letters; do
  "$count" --partial "$work/$text.part" "$work/$text.txt"
  seed "$text" "$work/$text.part"
done
"$count" --shard 1/2 --partial "$work/1.part" "$work/cats.txt" "$work/letters.txt"
"$count" --shard 2/2 --partial "$work/2.part" "$work/cats.txt" "$work/letters.txt"
seed shards "$work/1.part" "$work/2.part"
seed shard-twice "$work/1.part" "$work/1.part"

head -c 100 "$work/cats.part" > "$work/cut.part"
seed cut "$work/cut.part"
{ cat "$work/letters.part"; printf 'x'; } > "$work/more.part"
seed byte-more "$work/more.part"
python3 - "$work/cafe.part" "$work/flipped.part" <<'PYTHON'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
data[len(data) // 2] ^= 0x10
open(sys.argv[2], 'wb').write(data)
PYTHON
seed bit-flipped "$work/flipped.part"
