#!/usr/bin/env bash
# Installs what the module needs, builds it and runs it.
#   ./build.sh run     install dependencies, build fimhost and the library in it, run it on
#                      the example policy over an example tree and print the document of
#                      the event it sent
#   ./build.sh test    install dependencies, build everything, run the tests
#   ./build.sh asan    the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   ./build.sh bench   build and run the benchmarks
#   ./build.sh fuzz    build the fuzz targets with clang and run each for a bounded time
#                      (FIM_FUZZ_SECONDS in all, 240 unless set); fails on a crash, leak or hang
#   ./build.sh deps    install dependencies only
# FIM_JOBS caps the parallel compile and test jobs (the number of processors unless set).
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  g++ cmake make pkg-config
  libboost-date-time1.74-dev libboost-regex1.74-dev libboost-program-options1.74-dev
  libcrypto++-dev libsqlite3-dev libxerces-c-dev zlib1g-dev libacl1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  acl attr sqlite3 coreutils python3
  clang libclang-rt-14-dev
)

# Only the benchmarks need these: the whole-run benchmark measures beside aide.
BENCH_PACKAGES=(aide)

install_deps() { # install_deps [extra packages...]
  local missing=()
  for pkg in "${PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
}

jobs=${FIM_JOBS:-$(nproc 2>/dev/null || echo 2)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "FIM_JOBS must be a positive number of jobs, not '$jobs'" >&2
  exit 2
fi

build() { # build <dir> <target> [cmake options...]
  local dir=$1 target=$2; shift 2
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" --target "$target"
}

run_tests() { # run_tests <dir>
  (cd "$1" && ctest --output-on-failure -j "$jobs" --timeout 300)
}

# Each target runs from its seed corpus for its share of the time; inputs that it finds go
# to a working corpus in the build directory, a failing input to its artifacts.
run_fuzz() { # run_fuzz <dir>
  local dir=$1 targets=(tests/fuzz/corpus/*/) failed=()
  local seconds=$(( ${FIM_FUZZ_SECONDS:-240} / ${#targets[@]} ))
  for seeds in "${targets[@]}"; do
    local target work
    target=$(basename "$seeds")
    work="$dir/work/$target"
    mkdir -p "$work/corpus" "$work/artifacts"
    echo "== $target: ${seconds}s"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "$dir/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
      "$work/corpus" "$seeds" >"$work/log" 2>&1 || failed+=("$target")
    tail -n 12 "$work/log"
  done
  [ ${#failed[@]} -eq 0 ] || { echo "fuzzing failed: ${failed[*]} (see $dir/work/<target>/log)" >&2; return 1; }
}

# One forced enforcement of examples/fim.xml over a fresh example tree mapped as D:, with
# its baseline, events and log in <dir>/example.
run_example() { # run_example <dir>
  local root example events
  root=$(pwd)
  example="$root/$1/example"
  rm -rf "$example"
  mkdir -p "$example"
  examples/make-tree.sh "$example/tree"
  local status=0
  events=$(cd "$example" && "$root/$1/host/fimhost" --force --policy-dir "$root/examples" \
             --drives "D:=$example/tree" --outbox "$example/events" --log-file "$example/fimhost.log") || status=$?
  if [ "$status" -ne 0 ] || [ -z "$events" ]; then
    echo "fimhost exited with $status and sent no event; its log: $example/fimhost.log" >&2
    return 1
  fi
  while IFS= read -r event; do
    echo "Event $event:"
    python3 examples/decode-event.py "$event"
  done <<<"$events"
  echo "Log lines: $example/fimhost.log"
}

case "${1:-test}" in
  deps)  install_deps ;;
  run)   install_deps; build build fimhost; run_example build ;;
  test)  install_deps; build build all; run_tests build ;;
  asan)  install_deps
         build build-asan all -DFIM_SANITIZE=ON -DFIM_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
         ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan ;;
  bench) install_deps "${BENCH_PACKAGES[@]}"; build build-bench all -DCMAKE_BUILD_TYPE=Release
         for b in build-bench/bench/bench_*; do [ -x "$b" ] && "$b"; done ;;
  fuzz)  install_deps
         build build-fuzz fuzz_targets -DFIM_FUZZ=ON -DFIM_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
           -DCMAKE_CXX_COMPILER=clang++
         run_fuzz build-fuzz ;;
  *) echo "usage: $0 [run|test|asan|bench|fuzz|deps]" >&2; exit 2 ;;
esac
