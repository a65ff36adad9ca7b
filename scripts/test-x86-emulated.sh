#!/usr/bin/env bash
# The x86 steps of the test command (scripts/test.sh --architecture x86: every x86 Windows test
# program, the shipped x86 Norvane.ocx under the control's tests, the x86 installer and SDK test,
# both builds registered side by side) on a machine whose kernel runs 64-bit programs only.
# Builds here, then runs those steps in an emulated x86-64 machine whose kernel runs 32-bit
# programs: the x86vm tool beside the project (QEMU full-system emulation, no KVM needed; its
# README says how it works and what it costs).
#
#   test-x86-emulated.sh [--no-build] [--exclude REGEX]
#
# Time limits are stretched NORVANE_TEST_TIME_SCALE times (10 unless set): Wine runs ten to
# thirty times slower there. Each kind of Wine prefix is booted once and then copied
# (build/wine-prefixes), since a boot takes minutes. X86VM names the tool's folder (default
# ../shared/x86vm beside the project), X86VM_CACHE the folder of its image (default
# /var/cache/x86vm-norvane; made there once per machine, 5 to 15 minutes). The image is one of
# our own, not the tool's default: the x86 installer test also needs wixl in the machine (it
# builds the older package it upgrades from). Its steps take about 50 minutes on two cores, the
# build before them more (--exclude hostile leaves out hostile_container_tests, 7 of those
# minutes, as test.sh's --exclude does).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/failed-step.sh"
top=$(cd "$(dirname "$0")/.." && pwd)
x86vm=${X86VM:-$top/../shared/x86vm}
cache=${X86VM_CACHE:-/var/cache/x86vm-norvane}
export NORVANE_TEST_TIME_SCALE=${NORVANE_TEST_TIME_SCALE:-10}
[ -x "$x86vm/run-in-vm.sh" ] ||
    { echo "test-x86-emulated: no emulated machine's tool at $x86vm (set X86VM)" >&2; exit 1; }
usage() { echo "usage: $0 [--no-build] [--exclude REGEX]" >&2; exit 2; }
build=yes exclude=()
while [ $# -gt 0 ]; do
    case $1 in
    --no-build) build=; shift ;;
    --exclude) [ $# -ge 2 ] && [ -n "$2" ] || usage; exclude=(--exclude "$2"); shift 2 ;;
    *) usage ;;
    esac
done
if [ -n "$build" ]; then
    "$top/scripts/setup.sh"
    "$top/scripts/build.sh" x86 x64
    "$top/scripts/release.sh"
else
    # The test programs' limits are set when the tree is configured: configure it again (nothing is
    # built) so that a tree built by the test command, at ordinary speed, gets the stretched ones.
    [ -f "$top/build/windows/CMakeCache.txt" ] ||
        { echo "test-x86-emulated: --no-build, but build/windows is not built (scripts/build.sh x86)" >&2; exit 1; }
    cmake -S "$top" -B "$top/build/windows" >/dev/null
fi

missing=()
command -v qemu-system-x86_64 >/dev/null || missing+=(qemu-system-x86)
command -v debootstrap >/dev/null || missing+=(debootstrap)
if [ ${#missing[@]} -gt 0 ]; then
    echo "test-x86-emulated: installing ${missing[*]}"
    apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi
if [ ! -f "$cache/x86vm.img" ]; then
    echo "test-x86-emulated: making the emulated machine's image in $cache (once per machine)"
    EXTRA_PACKAGES="wixl" "$x86vm/make-image.sh" "$cache"
fi
echo "test-x86-emulated: the x86 steps in the emulated machine, time limits x$NORVANE_TEST_TIME_SCALE"
X86VM_DIR=$cache "$x86vm/run-in-vm.sh" --times -s "$top" -e NORVANE_TEST_TIME_SCALE="$NORVANE_TEST_TIME_SCALE" \
    -e NORVANE_WINE_PREFIX_CACHE="$top/build/wine-prefixes" -- scripts/test.sh --architecture x86 --no-build "${exclude[@]}"
