#!/usr/bin/env bash
# Installs with apt-get the packages that a part of the project needs and the
# machine lacks, and does nothing when all are there. The Makefile, CI, the
# Windows test run and the benchmark all call it, so this is the one list of
# what each of them needs on a fresh Debian machine.
#
# Usage: scripts/install-deps.sh PROFILE...
#   run              the tool and the sample disk (make run, make install)
#   test             the test suite, with strace for the interrupted runs
#                    and pandoc for README.ja.md and the zip's texts
#                    (make test)
#   package          the Debian package (make package)
#   man              the man-page check (groff and preconv)
#   sanitize         clang 14 and its sanitizer and libFuzzer runtimes
#                    (make sanitize, make fuzz)
#   lint             clang-tidy, clang-format and cppcheck (make lint)
#   windows-package  the MinGW-w64 cross compiler, zip, and pandoc, which
#                    writes the zip's README as plain text (make package-windows)
#   windows          the cross compiler, pandoc, Wine, the GoogleTest sources and
#                    the glibc locale ja_JP.UTF-8, under which Wine runs
#                    programs on code page 932, and the terminal emulator
#                    pyte (make test-windows)
#   bench            the benchmark's tools (make bench)
#   mutate           the test suite, what universalmutator needs from
#                    Debian's Python, and esbuild, which tells a script's
#                    mutant that changes nothing (make mutate, which also
#                    installs the windows and web profiles when their parts
#                    run); universalmutator itself comes from
#                    `pip install universalmutator`
#   cross-arm64      the arm64 cross compiler, qemu and the GoogleTest sources
#                    (make test-arm64, make package ARCH=arm64)
#   cross-s390x      the same for s390x (make test-s390x)
#   lintian          lintian, the Debian package checker
#   reproducible     git, for the two clones of scripts/check-reproducible.sh
#   web              Emscripten, esbuild, Node.js with npm, the three browser engines
#                    (Chromium, Firefox ESR, WebKit's WebDriver and
#                    MiniBrowser), Xvfb for WebKit's window, a Japanese font
#                    and the locale ja_JP.UTF-8, from which WebKit takes
#                    Japanese as its language (make web, make test-web,
#                    make serve-web)
#   ci               everything .ci/run uses
set -euo pipefail

packages_of() {
  case $1 in
    run) echo cmake g++ make ;;
    test) echo cmake g++ make libgtest-dev convmv strace pandoc ;;
    package) echo cmake g++ make dpkg-dev file ;;
    man) echo groff-base ;;
    sanitize) echo cmake make libgtest-dev convmv strace clang-14 libclang-rt-14-dev ;;
    lint) echo cmake make libgtest-dev clang-14 clang-tidy-14 clang-format-14 cppcheck ;;
    windows-package) echo cmake make g++-mingw-w64-x86-64-posix zip pandoc ;;
    windows) echo cmake make g++-mingw-w64-x86-64-posix wine64 googletest locales ja_JP.UTF-8 python3-pyte \
      pandoc ;;
    bench) echo cmake g++ make libgtest-dev hyperfine mtools strace tar time valgrind ;;
    mutate) echo cmake g++ make libgtest-dev convmv strace python3 esbuild python3-levenshtein python3-tabulate \
      python3-attr python3-loguru python3-requests python3-pkg-resources ;;
    cross-arm64) echo cmake make g++-aarch64-linux-gnu qemu-user googletest ;;
    cross-s390x) echo cmake make g++-s390x-linux-gnu qemu-user googletest ;;
    lintian) echo lintian ;;
    reproducible) echo git ;;
    # Debian's Emscripten 3.1.6 runs its optimizer on Node.js with acorn,
    # which it finds through NODE_PATH=/usr/share/nodejs.
    # esbuild bundles the page's modules into the page's scripts.
    # A Japanese font, so that the browser test's screenshots show the names.
    web) echo cmake g++ make emscripten esbuild node-acorn nodejs npm chromium firefox-esr webkit2gtk-driver \
      xvfb python3 fonts-ipafont-gothic locales ja_JP.UTF-8 ;;
    ci)
      for p in test sanitize lint package man windows windows-package web cross-arm64 \
        cross-s390x lintian reproducible; do
        packages_of "$p"
      done
      ;;
    *)
      echo "install-deps: unknown profile '$1'" >&2
      return 1
      ;;
  esac
}

# Whether a package's program or files are there. Programs are looked up on
# PATH, so that a tool installed some other way counts too.
present() {
  case $1 in
    g++) command -v g++ || command -v c++ ;;
    libgtest-dev) [ -f /usr/include/gtest/gtest.h ] ;;
    googletest) [ -f /usr/src/googletest/CMakeLists.txt ] ;;
    clang-14) command -v clang++-14 ;;
    clang-tidy-14) command -v clang-tidy-14 ;;
    libclang-rt-14-dev)
      dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed" ;;
    groff-base) command -v groff ;;
    dpkg-dev) command -v dpkg-shlibdeps ;;
    g++-mingw-w64-x86-64-posix) command -v x86_64-w64-mingw32-g++-posix ;;
    g++-aarch64-linux-gnu) command -v aarch64-linux-gnu-g++ ;;
    g++-s390x-linux-gnu) command -v s390x-linux-gnu-g++ ;;
    qemu-user) command -v qemu-aarch64 && command -v qemu-s390x ;;
    # Debian's wine64 keeps its loader outside PATH.
    wine64) [ -x /usr/lib/wine/wine64 ] || command -v wine64 ;;
    mtools) command -v mcopy ;;
    time) [ -x /usr/bin/time ] ;;
    locales) command -v locale-gen ;;
    python3-pyte) /usr/bin/python3 -c 'import pyte' ;;
    python3-levenshtein) /usr/bin/python3 -c 'import Levenshtein' ;;
    python3-tabulate) /usr/bin/python3 -c 'import tabulate' ;;
    python3-attr) /usr/bin/python3 -c 'import attr' ;;
    python3-loguru) /usr/bin/python3 -c 'import loguru' ;;
    python3-requests) /usr/bin/python3 -c 'import requests' ;;
    python3-pkg-resources) /usr/bin/python3 -c 'import pkg_resources' ;;
    # A locale, not a package: generated below once locales is there.
    ja_JP.UTF-8) locale -a | grep -qix 'ja_JP.utf-\{0,1\}8' ;;
    emscripten) command -v emcmake && command -v em++ ;;
    node-acorn) [ -f /usr/share/nodejs/acorn/package.json ] ;;
    nodejs) command -v node ;;
    fonts-ipafont-gothic) [ -f /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf ] ;;
    webkit2gtk-driver) command -v WebKitWebDriver ;;
    xvfb) command -v Xvfb ;;
    *) command -v "$1" ;;
  esac
}

if [ $# -eq 0 ]; then
  echo "Usage: $0 PROFILE..." >&2
  exit 2
fi

missing=()
for profile in "$@"; do
  list=$(packages_of "$profile")
  for pkg in $list; do
    if ! present "$pkg" >/dev/null 2>&1 && [[ " ${missing[*]} " != *" $pkg "* ]]; then
      missing+=("$pkg")
    fi
  done
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null; then
  echo "install-deps: missing ${missing[*]}; please install them (only apt-get is known here)" >&2
  exit 1
fi
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: missing ${missing[*]}; run as root or install sudo to have them installed" >&2
    exit 1
  fi
  sudo=(sudo)
fi

# Locales (names with a dot) are generated, the rest installed with apt-get.
packages=()
locales=()
for pkg in "${missing[@]}"; do
  case $pkg in
    *.*) locales+=("$pkg") ;;
    *) packages+=("$pkg") ;;
  esac
done

if [ ${#packages[@]} -gt 0 ]; then
  echo "install-deps: installing ${packages[*]} with apt-get${sudo:+ (through sudo)}"
  # Waits for another apt-get or dpkg run on the machine to finish instead of
  # failing on its lock.
  lock=(-o DPkg::Lock::Timeout=600)
  "${sudo[@]}" apt-get "${lock[@]}" update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get "${lock[@]}" install -y --no-install-recommends "${packages[@]}"
fi
for name in "${locales[@]}"; do
  echo "install-deps: generating the locale $name${sudo:+ (through sudo)}"
  # Debian's locale-gen builds the locales that /etc/locale.gen names.
  "${sudo[@]}" sed -i "s/^# *\($name \)/\1/" /etc/locale.gen
  grep -q "^$name " /etc/locale.gen || echo "$name ${name#*.}" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo[@]}" locale-gen
done

for pkg in "${missing[@]}"; do
  if ! present "$pkg" >/dev/null 2>&1; then
    echo "install-deps: $pkg was installed but is still not usable" >&2
    exit 1
  fi
done
