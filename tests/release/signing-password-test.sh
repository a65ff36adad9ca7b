#!/usr/bin/env bash
# The release's check of the signer's password reads the password file as the signer
# (osslsigncode -readpass) does: for each shape of file, the check accepts it exactly when the
# signer signs with it, so that no release is refused for a password that works, nor fails after
# the build for one that does not. Needs openssl and osslsigncode; builds nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0 checked=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Something to sign: any Windows image will do.
image=$(ls /usr/lib/x86_64-linux-gnu/wine/x86_64-windows/version.dll /usr/lib/i386-linux-gnu/wine/i386-windows/version.dll \
    2>/dev/null | head -1)
[ -n "$image" ] || { echo "signing-password-test: no Windows image to sign (scripts/setup.sh installs Wine)" >&2; exit 1; }
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/signer.key" -out "$work/signer.pem" -days 30 \
    -subj "/CN=Password test" -addext "extendedKeyUsage=codeSigning" 2>/dev/null
openssl pkcs12 -export -in "$work/signer.pem" -inkey "$work/signer.key" -out "$work/signer.p12" \
    -passout pass:right 2>/dev/null
openssl pkey -in "$work/signer.key" -aes256 -passout pass:right -out "$work/locked.key" 2>/dev/null

# The check alone, as release.sh runs it, in a shell of its own (it ends the shell when it refuses).
check() {  # variables...
    env -i PATH="$PATH" HOME="${HOME:-/root}" "$@" bash -c \
        'set -euo pipefail; source "$0/scripts/signing.sh"; signing_credentials "$1" 0' "$top" "$work/release" </dev/null 2>&1
}

# shape | the file's bytes (printf) | what the signer does with it
while IFS='|' read -r shape bytes signs; do
    printf "$bytes" >"$work/password"
    for signer in pkcs12 pem; do
        checked=$((checked + 1))
        if [ "$signer" = pkcs12 ]; then
            variables=(NORVANE_SIGN_PKCS12="$work/signer.p12" NORVANE_SIGN_PASSWORD_FILE="$work/password")
            signing=(-pkcs12 "$work/signer.p12" -readpass "$work/password")
        else
            variables=(NORVANE_SIGN_CERT="$work/signer.pem" NORVANE_SIGN_KEY="$work/locked.key"
                NORVANE_SIGN_PASSWORD_FILE="$work/password")
            signing=(-certs "$work/signer.pem" -key "$work/locked.key" -readpass "$work/password")
        fi
        rm -f "$work/signed.dll"
        if osslsigncode sign "${signing[@]}" -in "$image" -out "$work/signed.dll" </dev/null >/dev/null 2>&1; then signed=yes; else signed=no; fi
        [ "$signed" = "$signs" ] || fail "$shape, $signer: the signer was expected to say $signs, and said $signed"
        status=0
        said=$(check "${variables[@]}") || status=$?
        if [ "$signs" = yes ]; then
            [ "$status" = 0 ] || fail "$shape, $signer: the check refused a password the signer takes: $said"
        else
            [ "$status" != 0 ] || fail "$shape, $signer: the check passed a password the signer refuses"
            grep -qF "wrong" <<<"$said" || fail "$shape, $signer: the refusal does not say the password is wrong: $said"
            if [ "$shape" = "two lines" ]; then
                grep -qF "more than one line" <<<"$said" || fail "$shape, $signer: the refusal does not name the second line: $said"
            fi
        fi
    done
done <<'EOF_CASES'
a bare password|right|yes
a trailing newline|right\n|yes
CRLF|right\r\n|yes
two lines|right\nsecond\n|no
the wrong password|wrong\n|no
EOF_CASES

if [ "$failures" -gt 0 ]; then
    echo "signing-password-test: $failures failures" >&2
    exit 1
fi
echo "signing-password-test: $checked passed, 0 failed"
