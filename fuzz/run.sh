#!/bin/sh
# Builds the fuzz targets with clang and runs each for a fixed number of
# inputs, starting from the committed seeds.
#   fuzz/run.sh [runs]          (default 20000 inputs per target)
# CORVANE_FUZZ_BUILD names the build folder (default: build-fuzz at the top).
set -eu

runs=${1:-20000}
here=$(cd "$(dirname "$0")" && pwd)
build=${CORVANE_FUZZ_BUILD:-$here/../build-fuzz}

cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2

# New inputs go to a scratch corpus, so the committed seeds stay as they are.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM

# Leaks of the libraries under the targets, not of ours; the suppressions
# match only on whole allocation stacks, which libraries built without frame
# pointers give only to the slow unwinder.
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export ASAN_OPTIONS="fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

# A workbook template is a compound file of 512-byte sectors: the smallest
# real one is several kilobytes.
for target in inifile unprotect xlstemplate; do
    max_len=4096
    [ "$target" = xlstemplate ] && max_len=65536
    mkdir -p "$scratch/$target"
    echo "== fuzz_$target: $runs inputs"
    "$build/fuzz_$target" -runs="$runs" -max_len="$max_len" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$build/crash-$target-" "$scratch/$target" "$here/corpus/$target"
done
