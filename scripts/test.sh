#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test: the native ones
# directly, the Windows ones under Wine for each architecture this machine runs (x64 always,
# x86 where 32-bit programs run), each in its build tree's own prefix; then builds the release
# of both architectures and tests it. What this machine cannot run is built and checked without
# running it, and said in one line. NORVANE_X64_ONLY=1 takes the 64-bit-only path anywhere.
#
#   test.sh [--architecture x86|x64] [--no-build] [--exclude REGEX]
#
# --architecture runs only that architecture's Windows steps: its test programs, its shipped
# files under the control's tests, its installer and SDK test, and for x86 both builds
# registered side by side. --no-build installs and builds nothing and runs those steps on the
# trees an earlier run built (scripts/build.sh x86 x64 and scripts/release.sh): so the x86 steps
# run where they were not built, in an emulated machine that runs 32-bit programs
# (scripts/test-x86-emulated.sh). NORVANE_TEST_TIME_SCALE stretches every time limit (see
# cmake/TestTimeScale.cmake; for the test programs it is read when the build is configured).
# --exclude leaves out the Windows test programs whose ctest names match REGEX (an emulated
# machine's run that cannot wait for the slowest), and says so in the not-run lines.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/failed-step.sh"
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/architectures.sh"
source "$top/scripts/wine-session.sh"

usage() { echo "usage: $0 [--architecture x86|x64] [--no-build] [--exclude REGEX]" >&2; exit 2; }
only= build=yes exclude=()
while [ $# -gt 0 ]; do
    case $1 in
    --architecture)
        [ $# -ge 2 ] && [[ $2 == x86 || $2 == x64 ]] || usage
        only=$2
        shift 2 ;;
    --no-build) build=; shift ;;
    --exclude)
        [ $# -ge 2 ] && [ -n "$2" ] || usage
        exclude=(-E "$2")
        shift 2 ;;
    *) usage ;;
    esac
done
scale=${NORVANE_TEST_TIME_SCALE:-1}
[[ $scale =~ ^[1-9][0-9]*$ ]] || { echo "test: NORVANE_TEST_TIME_SCALE is '$scale', not a whole number from 1" >&2; exit 2; }
limit=$((300 * scale))
emulated="../shared/x86vm/test-x86.sh, or scripts/test-x86-emulated.sh for every x86 step"

[ -z "$build" ] || "$top/scripts/setup.sh"
norvane_architectures
echo "== architectures: $x86_verdict; x64 runs under 64-bit Wine"
x86_runs() { [[ " $runnable_architectures " == *" x86 "* ]]; }
if [ -n "$only" ]; then
    if [[ " $runnable_architectures " != *" $only "* ]]; then
        echo "test: the $only steps cannot run here ($x86_verdict); in an emulated machine: $emulated" >&2
        exit 1
    fi
    architectures=$only
else
    architectures=$runnable_architectures
fi
not_run=()
[ ${#exclude[@]} -eq 0 ] ||
    not_run+=("the Windows test programs whose names match '${exclude[1]}' (--exclude)")
x86_runs || not_run+=("x86: every Windows test program, the release's tests, its installer test and both builds registered side by side ($x86_verdict); run them with $emulated")

if [ -n "$build" ]; then
    if [ -z "$only" ]; then
        "$top/scripts/build.sh"
    else
        "$top/scripts/build.sh" x86 x64
    fi
else
    for arch in x86 x64; do
        [ -d "$top/build/$(windows_build "$arch")/bin" ] ||
            { echo "test: --no-build, but build/$(windows_build "$arch") is not built (scripts/build.sh $arch)" >&2; exit 1; }
    done
    [ -f "$top/build/release/Norvane.ocx" ] ||
        { echo "test: --no-build, but build/release is not built (scripts/release.sh)" >&2; exit 1; }
fi

if [ -z "$only" ]; then
    echo "== native tests"
    ctest --test-dir "$top/build/native" --output-on-failure
fi

for arch in $architectures; do
    build_tree=$top/build/$(windows_build "$arch")
    echo "== $arch Windows tests under Wine"
    wine_session_start "$build_tree/wineprefix" "$arch"
    # A test program that fails again is a failure; one run again is Wine failing, now and then, to
    # start a program at all (seen: no output, 0.01 s), which no test of ours can tell from a fault.
    ctest --test-dir "$build_tree" --output-on-failure --repeat until-pass:2 "${exclude[@]}"
done
read_from_x64() {  # an x86 OCX: its type library and version resource, read by the x64 test programs
    wine_session_start "$top/build/windows-x64/wineprefix" x64
    local file
    file=$(winepath -w "$1")
    (cd "$top/build/windows-x64/bin" &&
        NORVANE_TYPELIB_FILE=$file LC_ALL=ja_JP.UTF-8 timeout "$limit" wine ./type_library_tests.exe --gtest_brief=1 &&
        NORVANE_OCX_FILE=$file timeout "$limit" wine ./version_resource_tests.exe --gtest_brief=1)
}
if [ -z "$only" ]; then
    if ! x86_runs; then
        # What needs no x86 program: its imports; below, its type library and version resource read
        # from the 64-bit side against the same expectations as the x64 one's.
        echo "== x86 Windows build, checked without running it"
        ctest --test-dir "$top/build/windows" --output-on-failure -R '^(norvane|tracing|card_reader)_system_imports$'
    fi
    echo "-- the x86 Norvane.ocx, read by the x64 build"
    read_from_x64 "$top/build/windows/bin/Norvane.ocx"
    echo "-- the x86 NorvaneCardReader.dll's type library, read by the x64 build"
    (cd "$top/build/windows-x64/bin" &&
        NORVANE_CARD_READER_FILE=$(winepath -w "$top/build/windows/bin/NorvaneCardReader.dll") \
            timeout "$limit" wine ./card_reader_type_library_tests.exe --gtest_brief=1)
fi

if [[ " $architectures " == *" x86 "* ]]; then
    echo "== both builds registered on one machine"
    "$top/tests/server/both-architectures-test.sh"
fi

if [ -n "$build" ]; then
    echo "== the release: its signatures"
    "$top/scripts/release.sh"
    [ -n "$only" ] || "$top/tests/release/signatures-test.sh"
fi
echo "== the release: the shipped Norvane.ocx under the control's own tests"
for arch in $architectures; do
    bin=$("$top/scripts/release-bin.sh" "$arch")
    wine_session_start "$top/build/$(windows_build "$arch")/wineprefix" "$arch"
    for test in type_library_tests version_resource_tests class_factory_tests registration_tests control_object_tests \
        in_place_activation_tests persistence_tests atl_host_tests apartment_threads_tests unload_tests; do
        echo "-- $arch $test"
        (cd "$bin" && LC_ALL=ja_JP.UTF-8 NORVANE_TEST_TIME_SCALE=$scale timeout "$limit" wine "./$test.exe" --gtest_brief=1)
    done
done
if [ -z "$only" ] && ! x86_runs; then
    echo "-- the shipped x86 Norvane.ocx, checked without running it"
    cmake -DOBJDUMP=i686-w64-mingw32-objdump -DMODULE="$top/build/release/Norvane.ocx" \
        -P "$top/cmake/CheckSystemImports.cmake" | tail -1
    read_from_x64 "$top/build/release/Norvane.ocx"
fi

for arch in $architectures; do
    echo "== the release: $arch installer and SDK under Wine"
    "$top/tests/installer/installer-test.sh" --arch "$arch"
done

if [ -z "$only" ]; then
    echo "== the release: the same commit gives the same Norvane.ocx"
    "$top/scripts/check-reproducible.sh"
fi

if [ -n "$only" ]; then
    side_by_side=
    [ "$only" = x64 ] || side_by_side=", both builds registered side by side"
    echo "== done: the $only steps: Windows tests, the shipped Norvane.ocx under the control's tests, the installer and SDK test$side_by_side"
else
    echo "== done: native tests, Windows tests for ${runnable_architectures// / and }, the release"
fi
for line in "${not_run[@]}"; do echo "not run here: $line"; done
