# Shared by scripts/run, scripts/test and scripts/bench.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"

kobu_setup_if_needed() {
  "$root/scripts/setup"
}

kobu_build() { # build-dir build-type [extra cmake args...]
  local dir="$1" type="$2"
  shift 2
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@"
  "$root/scripts/check-packages" "$dir"
  cmake --build "$dir" --parallel "$jobs"
}
