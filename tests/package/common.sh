# Shared by the package tests: the tools they need, and the package that
# package.contents built into OUT (a folder of the build tree).

# Exit status that ctest reads as "skipped".
readonly SKIP=77

# Skips the test when one of the tools is not installed
# (scripts/install-deps.sh installs them all).
need_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed (bash scripts/install-deps.sh)"
      exit "$SKIP"
    fi
  done
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

failures=0

# The one package in OUT, or the test fails.
the_package() {
  local out=$1 version=$2 arch
  arch=$(dpkg --print-architecture)
  local deb="$out/zoka_${version}_${arch}.deb"
  if [[ ! -f $deb ]]; then
    echo "FAIL: $deb was not built (package.contents builds it)" >&2
    exit 1
  fi
  echo "$deb"
}
