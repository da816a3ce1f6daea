#!/usr/bin/env bash
# Runs the sample host with a window of its own (examples/window-host) on a virtual X server of its
# own, which it checks: the window on the screen shows the stage as the view drew it. Fails on a
# -Xcheck:jni warning about any call but the JDK's own.
#   window_host.sh XVFB JAVA CLASSPATH LIBRARY SOURCE_DIR BUILD_DIR OUT_PNG
set -euo pipefail
xvfb=$1 java=$2 classpath=$3 library=$4 source=$5 build=$6 out=$7
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$(dirname "$out")"
rc=0
"$source/tests/support/with_xvfb.sh" "$xvfb" "$java" -Xcheck:jni -Dgameview.library="$library" -cp "$classpath" \
    gameview.window.WindowHost "$source" "$build" --check "$out" >"$tmp/out.txt" 2>&1 || rc=$?
cat "$tmp/out.txt"
[ "$rc" = 0 ] || { echo "window host: exit code $rc"; exit 1; }
# A warning counts unless it is the JDK's own. Swing drawing text makes two that a Swing program
# without the game view makes too: calls from the JDK's font code (sun.font.FreetypeFontScaler, the
# top of the warning's stack) and one "in the scope of Get/ReleasePrimitiveArrayCritical", which
# has no stack; the binding calls no Get*Critical function, so that one cannot be its. A warning in
# the game view's binding, or any other without a stack (the frame thread), fails.
critical=0
grep -q 'Critical' "$source/src/jni/gameview_jni.cpp" || critical=1
ours=$(awk -v critical="$critical" '
    function report() { if (warning != "" && !jdk) print warning; warning = "" }
    critical && /Warning: Calling other JNI functions in the scope of Get\/ReleasePrimitiveArrayCritical/ { report(); next }
    /WARNING in native method|JNI local refs|Warning: .*JNI/ { report(); warning = $0; top = 1; jdk = 0; next }
    warning != "" && /^\t(at |- )/ { if (top && $0 ~ /^\tat .*\((java|jdk)\.[a-z.]+@[0-9.]+\//) jdk = 1; top = 0; next }
    { report() }
    END { report() }' "$tmp/out.txt")
if [ -n "$ours" ]; then
    echo "window host: -Xcheck:jni warned:"
    echo "$ours"
    exit 1
fi
