#!/usr/bin/env bash
# Installs what the module needs, builds it and runs it.
#   ./build.sh test    install dependencies, build, run the tests
#   ./build.sh asan    the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   ./build.sh bench   build and run the benchmarks
#   ./build.sh deps    install dependencies only
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  g++ cmake make pkg-config
  libboost-date-time1.74-dev libboost-regex1.74-dev libboost-program-options1.74-dev
  libcrypto++-dev libsqlite3-dev libxerces-c-dev zlib1g-dev libacl1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  acl attr sqlite3 coreutils python3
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

jobs=$(nproc 2>/dev/null || echo 2)

build() { # build <dir> [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

run_tests() { # run_tests <dir>
  (cd "$1" && ctest --output-on-failure -j "$jobs" --timeout 300)
}

case "${1:-test}" in
  deps)  install_deps ;;
  test)  install_deps; build build; run_tests build ;;
  asan)  install_deps
         build build-asan -DFIM_SANITIZE=ON -DFIM_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
         ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan ;;
  bench) install_deps "${BENCH_PACKAGES[@]}"; build build-bench -DCMAKE_BUILD_TYPE=Release
         for b in build-bench/bench/bench_*; do [ -x "$b" ] && "$b"; done ;;
  *) echo "usage: $0 [test|asan|bench|deps]" >&2; exit 2 ;;
esac
