#!/usr/bin/env bash
# The GTK windows are a module of their own (quorvex-gtk.so beside the plug-in), loaded only
# when a window is to be drawn:
#   window_module.sh headless HOST PLUGIN PKI_DIR SOURCE_DIR WORK_DIR
#     a signature with a scripted chooser and no display maps no GTK library, nor the module;
#   window_module.sh missing HOST PLUGIN PKI_DIR SOURCE_DIR WORK_DIR   (on a display)
#     a plug-in installed without its window module logs why and the chooser is cancelled (-3).
set -uo pipefail
mode=$1 host=$2 plugin=$3 pki=$4 src=$5 work=$6
rm -rf "$work"
mkdir -p "$work/ks"/{personal,other,root}
cp "$pki/signer.pem" "$work/ks/personal/" && cp "$pki/intermediate.crt" "$work/ks/other/" &&
    cp "$pki/root.crt" "$work/ks/root/" || exit 1
printf '<invoice><item>window module</item></invoice>' > "$work/doc.xml"
export QUORVEX_KEYSTORE=$work/ks QUORVEX_SYSTEM_ROOTS=0
sign() {
    "$host" --plugin "$1" "$src/tests/pages/locked_key.js" "$work" sign "$work/doc.xml" \
        "$work/out.xml" > "$work/page.out" 2> "$work/page.err"
}

if [[ $mode == headless ]]; then
    unset DISPLAY WAYLAND_DISPLAY
    QUORVEX_CHOOSER=first LD_DEBUG=files LD_DEBUG_OUTPUT=$work/loader sign "$plugin" ||
        { cat "$work/page.err"; exit 1; }
    grep -q '^code 1: ' "$work/page.out" || { echo "FAILED: $(cat "$work/page.out")"; exit 1; }
    if cat "$work"/loader.* | grep -E 'file=[^ ]*(libgtk-3|libgdk-3|quorvex-gtk)'; then
        echo "FAILED: a headless signature loaded GTK or the window module"
        exit 1
    fi
    exit 0
fi

# "missing": the plug-in and its texts without the window module, on the test's display.
export DISPLAY=${QUORVEX_TEST_DISPLAY:?run under tests/gtk/xvfb_session.py}
unset QUORVEX_CHOOSER QUORVEX_CONSENT QUORVEX_HMAC_PASSWORD QUORVEX_KEY_PASSWORD QUORVEX_PROGRESS
mkdir -p "$work/plugin"
cp "$plugin" "$(dirname "$plugin")/Quorvex.msg" "$work/plugin/" || exit 1
# The module logs into the user database's home when the log folder exists: made for this run
# when missing, and removed again.
home=$(getent passwd "$(id -u)" | cut -d: -f6)
log=$home/Library/Preferences/Quorvex
made=
for part in Library Library/Preferences Library/Preferences/Quorvex; do
    [[ -d $home/$part ]] || { made=$home/$part; break; }
done
if [[ -n $made ]]; then
    mkdir -p "$log" && trap 'rm -rf "$made"' EXIT
fi
sign "$work/plugin/npquorvex.so" || { cat "$work/page.err"; exit 1; }
grep -q '^code -3: ' "$work/page.out" || { echo "FAILED: expected -3, got $(cat "$work/page.out")"; exit 1; }
[[ -e $log/do_not_log ]] && exit 0
grep -qF "The window module $work/plugin/quorvex-gtk.so cannot be loaded" "$log/QuorvexSafari.log" ||
    { echo "FAILED: the missing window module is not in the log"; exit 1; }
