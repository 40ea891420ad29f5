# shellcheck shell=bash disable=SC2034
# Sourced by test.sh, run.sh and bench.sh: installs the Debian packages given as
# arguments that are not installed yet (apt-get update once, then install).
# Uses sudo when not run as root. Recommended packages come along: Wine draws its
# X11 extensions (XRender, XInput, ...) and its fonts from them.
dormil_install_missing() {
  local missing=()
  local package
  for package in "$@"; do
    [[ $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) == "install ok installed" ]] ||
      missing+=("$package")
  done
  if ((${#missing[@]} == 0)); then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

# What building and running needs.
DORMIL_BUILD_PACKAGES=(cmake ninja-build g++ g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 wine wine64 fonts-wine fonts-liberation
  clang libclang-rt-dev wixl msitools)
# What the tests need on top: GoogleTest (installed, and as source for the
# Windows build), Xvfb, xdotool and ImageMagick for the GUI scenarios, unzip to list the
# packages, icoutils to read the icons back from the programs, clang-format and shellcheck for
# the lint tests.
DORMIL_TEST_PACKAGES=(googletest libgtest-dev libgmock-dev xvfb xdotool imagemagick unzip
  icoutils clang-format shellcheck)

# Configures the build tree of one kind under $2, its output in
# $2/configure-KIND.log, shown when it fails. Further arguments go to cmake.
dormil_configure_logged() {
  local root=$1 build=$2 kind=$3
  dormil_configure "$@" >"$build/configure-$kind.log" 2>&1 || {
    cat "$build/configure-$kind.log"
    return 1
  }
}

# Configures the build tree of one kind (native, tsan, win64, win32, fuzz) under $2; further
# arguments go to cmake.
dormil_configure() {
  local root=$1 build=$2 kind=$3
  shift 3
  local args=("$@")
  if command -v ninja >/dev/null; then
    args+=(-G Ninja)
  fi
  # The Linux trees are compiled by clang: the test programs, unoptimised and instrumented, in
  # about half the CPU time g++ takes (native tree: 50 s against 99 s; ThreadSanitizer tree: 36
  # s against 58 s), and the program's own code then meets a second compiler's warnings too.
  local clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  case "$kind" in
    native)
      cmake -S "$root" -B "$build/native" "${args[@]}" "${clang[@]}" -DCMAKE_BUILD_TYPE=Debug \
        -DDORMIL_TESTS=ON ;;
    win64)
      cmake -S "$root" -B "$build/win64" "${args[@]}" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" -DDORMIL_TESTS=ON ;;
    tsan)
      cmake -S "$root" -B "$build/tsan" "${args[@]}" "${clang[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DDORMIL_TESTS=ON -DDORMIL_SANITIZE=OFF -DDORMIL_TSAN=ON ;;
    win32)
      cmake -S "$root" -B "$build/win32" "${args[@]}" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DDORMIL_TESTS=OFF ;;
    fuzz)
      # clang's libFuzzer (Debian: libclang-rt-dev) with ASan and UBSan.
      cmake -S "$root" -B "$build/fuzz" "${args[@]}" "${clang[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DDORMIL_FUZZ=ON ;;
  esac
}

# Builds the native tree writer of the benchmarks (bench/windows_tree.cpp) with
# the host g++ under $2/tools when it is missing or older than its source;
# prints its path.
dormil_build_tree_writer() {
  local root=$1 build=$2
  local source=$root/bench/windows_tree.cpp writer=$build/tools/dormil_windows_tree
  mkdir -p "$build/tools"
  if [[ ! -x "$writer" || "$source" -nt "$writer" ]]; then
    g++ -std=c++20 -O2 -Wall -Wextra -Werror -o "$writer" "$source" >&2 || return 1
  fi
  printf '%s\n' "$writer"
}
