# Sourced by the test and demo scripts: a Wine prefix of our own with a display and a
# persistent wineserver, both stopped again when the calling script exits.
#   wine_session_start PREFIX [x86|x64]
# Only the server of the prefix a session started is ever stopped: a WINEPREFIX the caller had
# exported is the developer's own Wine, running programs of their own.
# x86 (the default) runs 32-bit Wine in a win32 prefix; x64 runs 64-bit Wine in a win64
# prefix. Debian's `wine` (and the wineboot and winepath that call it) starts 32-bit Wine
# whenever it is installed, so an x64 session puts 64-bit Wine first on PATH under that name.
wine_session_start() {
    # A session of another prefix (or architecture) before it ends here.
    wine_session_stop_server
    export WINEPREFIX=$1 WINEDEBUG=-all
    wine_session_prefix=$1
    wine_session_env "${2:-x86}" || return
    # No Mono or Gecko: nothing here needs them, and their installers would ask.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    trap wine_session_stop EXIT

    if [ -z "${DISPLAY:-}" ]; then
        local n
        for n in $(seq 90 140); do
            [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
            setsid Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
            wine_session_xvfb=$!
            export DISPLAY=":$n"
            # Ten seconds, stretched on a slow machine: Wine started before the display is up
            # has no desktop, and no window of any later program is created.
            for _ in $(seq $((100 * ${NORVANE_TEST_TIME_SCALE:-1}))); do
                [ -e "/tmp/.X11-unix/X$n" ] && break
                sleep 0.1
            done
            break
        done
    fi

    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wine_prefix_make
    fi
    # Wine's own fonts (Tahoma among them) are found only in the prefix's Fonts folder.
    cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    # Ours must be the one server of this prefix, persistent and detached, so that no
    # test runner inherits (and waits on) its pipes: end any other first.
    wineserver -k 2>/dev/null || true
    setsid wineserver -p </dev/null >/dev/null 2>&1
    # Wine's own services start with the first program of a session and keep its standard
    # handles: let that first program be one with no pipes to hand on.
    setsid wineboot </dev/null >/dev/null 2>&1
}

# The Wine of an architecture for the programs and prefixes that follow, within a session:
# WINEARCH for a prefix made from now on, and PATH.
wine_session_env() {  # x86|x64
    # Its Wine's programs go beside the prefix: without one, nowhere of ours.
    case ${WINEPREFIX:-} in
    /*) ;;
    *) echo "wine_session_env: WINEPREFIX is '${WINEPREFIX:-}', not the absolute path of a prefix of ours (wine_session_start PREFIX sets it)" >&2
       return 1 ;;
    esac
    # The PATH before any session of ours; a script run from within an x64 session inherits that
    # session's 64-bit Wine first on PATH, which an x86 session must not run.
    if [ -z "${wine_session_path:-}" ]; then
        local entry
        local -a kept=() entries
        IFS=: read -ra entries <<<"$PATH"
        for entry in "${entries[@]}"; do
            [[ $entry == */wine64-bin ]] || kept+=("$entry")
        done
        wine_session_path=$(IFS=:; echo "${kept[*]}")
    fi
    export PATH=$wine_session_path
    if [ "$1" = x64 ]; then
        export WINEARCH=win64
        local wine64_bin name
        wine64_bin=$(dirname "$WINEPREFIX")/wine64-bin
        mkdir -p "$wine64_bin"
        # Scripts, not links: Wine finds its loader from the name it was started by.
        for name in wine wine-stable; do
            printf '#!/bin/sh\nexec /usr/lib/wine/wine64 "$@"\n' >"$wine64_bin/$name"
            chmod +x "$wine64_bin/$name"
        done
        export PATH="$wine64_bin:$PATH"
    else
        export WINEARCH=win32
    fi
}

# Makes the prefix WINEPREFIX, of the kind the session's WINEARCH says. With
# NORVANE_WINE_PREFIX_CACHE naming a folder, the first prefix of each kind is booted there once,
# and every prefix after it is a copy: on an emulated machine a prefix takes minutes to boot or
# to copy whole. A kept prefix counts only when its boot ended well, so a start that failed
# half-way is redone.
wine_prefix_make() {
    local cache=${NORVANE_WINE_PREFIX_CACHE:-}
    mkdir -p "$WINEPREFIX"
    if [ -z "$cache" ]; then
        wineboot -i </dev/null >/dev/null 2>&1
        return
    fi
    local kept=$cache/$WINEARCH
    if [ ! -f "$kept/.booted" ]; then
        rm -rf "$kept"
        mkdir -p "$kept"
        # Booted with a server of its own, which writes the registry out when it ends.
        WINEPREFIX=$kept wineboot -i </dev/null >/dev/null 2>&1
        WINEPREFIX=$kept wineserver -w
        touch "$kept/.booted"
    fi
    # Wine's own programs, libraries and fonts are most of a prefix (over 500 MB) and no test
    # writes them: they stay linked to the kept prefix. Everything else, the registry among it,
    # becomes a copy of its own.
    cp -al "$kept/." "$WINEPREFIX/"
    rm -f "$WINEPREFIX/.booted"
    find "$WINEPREFIX" -type f -links +1 -not \( -path "$WINEPREFIX/drive_c/windows/*" \( -iname '*.dll' \
        -o -iname '*.exe' -o -iname '*.drv' -o -iname '*.sys' -o -iname '*.ocx' -o -iname '*.acm' -o -iname '*.cpl' \
        -o -iname '*.tlb' -o -iname '*.nls' -o -iname '*.ttf' -o -iname '*.fon' \) \) -print0 |
        while IFS= read -r -d '' file; do
            cp -p --remove-destination "$kept/${file#"$WINEPREFIX"/}" "$file"
        done
}

wine_session_stop_server() {
    if [ -n "${wine_session_prefix:-}" ]; then
        WINEPREFIX=$wine_session_prefix wineserver -k 2>/dev/null || true
    fi
}

wine_session_stop() {
    wine_session_stop_server
    if [ -n "${wine_session_xvfb:-}" ]; then
        kill "$wine_session_xvfb" 2>/dev/null || true
        wait "$wine_session_xvfb" 2>/dev/null || true
    fi
}
