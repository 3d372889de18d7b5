#!/usr/bin/env bash
# Installs what is missing, builds Quorvane and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test

# The C++ sources are formatted as .clang-format says.
git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

jobs=$(nproc)
# With the tests, also in a build folder that scripts/run.sh made without them.
cmake --preset release -DBUILD_TESTING=ON
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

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
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# Each fuzz target for a minute from its seed corpus; what it finds stays in build-fuzz.
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
# The document reader's seeds that are not text: one small document of each kind.
mkdir -p build-fuzz/corpus/document_fuzz
build/tests/samples/document_seeds build-fuzz/corpus/document_fuzz
# A partial merged allocates at most a block's bytes at a time, however it is damaged.
for target in count_fuzz reader_fuzz document_fuzz merge_fuzz; do
  limits=()
  [[ $target == merge_fuzz ]] && limits=(-malloc_limit_mb=64 -rss_limit_mb=512)
  mkdir -p "build-fuzz/corpus/$target"
  "build-fuzz/tests/fuzz/$target" -max_total_time=60 -print_final_stats=1 -artifact_prefix=build-fuzz/ "${limits[@]}" \
    "build-fuzz/corpus/$target" "tests/fuzz/${target}_corpus"
done
