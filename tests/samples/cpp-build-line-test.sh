#!/usr/bin/env bash
# The C++ sample's mingw-w64 build line, copied from its first lines as an integrator copies it,
# builds from an SDK-shaped folder (include/, samples/cpp/), and the program it makes needs
# system DLLs only: no libstdc++-6.dll or libgcc_s_*.dll to carry to the terminal.
#   cpp-build-line-test.sh SOURCE_TOP GENERATED_FOLDER TARGET (i686-w64-mingw32 or x86_64-w64-mingw32)
set -euo pipefail
top=$1 generated=$2 target=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/include" "$work/samples/cpp"
cp "$generated/Tavrix_h.h" "$generated/Tavrix_i.c" "$work/include/"
cp "$top/samples/cpp/read_card.cpp" "$work/samples/cpp/"
line=$(grep -o 'x86_64-w64-mingw32-g++ .*' "$top/samples/cpp/read_card.cpp" | head -1)
[ -n "$line" ] || { echo "FAIL: the sample gives no mingw-w64 build line" >&2; exit 1; }
line=${line/x86_64-w64-mingw32-g++/$target-g++-posix}
(cd "$work" && eval "$line") || { echo "FAIL: the sample's build line does not build: $line" >&2; exit 1; }
dlls=$("$target-objdump" -p "$work/read_card.exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
for dll in $dlls; do
    case $dll in
    kernel32.dll | msvcrt.dll | ole32.dll | oleaut32.dll | user32.dll | advapi32.dll) ;;
    *) echo "FAIL: the program built by the sample's line needs $dll (all: $dlls)" >&2; exit 1 ;;
    esac
done
echo "cpp-build-line-test: built with the sample's line; needs $dlls"
