#!/usr/bin/env bash
# Installs what is missing, builds Quorvane and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# What the install rules and the Debian package make of the build.
bash scripts/check-install.sh build

# Without a display that opens, the run command says what to do instead, and fails.
run_without_display() {
  local advice
  if advice=$(env -u QT_QPA_PLATFORM "$@" timeout 300 bash scripts/run.sh 2>&1 > /dev/null); then
    echo "scripts/run.sh with env $* started" >&2
    return 1
  fi
  grep -q 'xvfb-run' <<< "$advice" && grep -q 'QT_QPA_PLATFORM=vnc' <<< "$advice" ||
    { echo "scripts/run.sh with env $* gave no advice: $advice" >&2; return 1; }
}
run_without_display -u DISPLAY -u WAYLAND_DISPLAY
run_without_display -u WAYLAND_DISPLAY DISPLAY=:9999
run_without_display -u DISPLAY WAYLAND_DISPLAY=quorvane-no-such-display

# quorvane-count's Slurm recipe on a one-node cluster started for the test.
bash scripts/slurm/test.sh build

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer: any report fails,
# a leak that LeakSanitizer finds at the end of the short soak too.
sanitizers="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS=$sanitizers"
cmake --build build-asan -j "$jobs"
UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan --output-on-failure -j "$jobs"

# Each fuzz target for a minute from its seed corpus; what it finds stays in build-fuzz.
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DQUORVANE_FUZZ=ON
cmake --build build-fuzz -j "$jobs"
# The document reader's seeds that are not text: one small document of each kind.
mkdir -p build-fuzz/corpus/document_fuzz
build/tests/samples/document_seeds build-fuzz/corpus/document_fuzz
for target in count_fuzz reader_fuzz document_fuzz; do
  mkdir -p "build-fuzz/corpus/$target"
  "build-fuzz/tests/fuzz/$target" -max_total_time=60 -print_final_stats=1 -artifact_prefix=build-fuzz/ \
    "build-fuzz/corpus/$target" "tests/fuzz/${target}_corpus"
done
