#!/usr/bin/env bash
# Builds and runs every code example of docs/embedding.md against an installed copy, so the docs
# cannot drift from the code: the ```cmake block is the C host's CMakeLists.txt, the ```c block its
# host.c, the ```java block Host.java (built and run when a JDK is given, with -Xcheck:jni). Each
# must end with exit code 0 and leave its screenshot battle.png.
#   [CONFIGURE_ARGS="-Dk=v|-Dk=v"] docs_examples.sh DOC PREFIX LIBDIR WORK_DIR GENERATOR [JAVA JAVAC]
# CONFIGURE_ARGS: more arguments for configuring the C host (a cross build's toolchain).
set -euo pipefail
doc=$1 prefix=$2 libdir=$3 work=$4 generator=$5 java=${6:-} javac=${7:-}
configure_args=()
[ -n "${CONFIGURE_ARGS:-}" ] && IFS='|' read -ra configure_args <<< "$CONFIGURE_ARGS"
rm -rf "$work"
mkdir -p "$work/c" "$work/java"

# The one block of language $1.
block() {
    awk -v want="$1" '
        /^```/ { if (inside) { inside = 0; next } if (substr($0, 4) == want) { inside = 1; ++n; next } }
        inside && n == 1 { print }' "$doc"
}
# Every example is of a kind this test builds, and there is one of each.
tagged=$(grep -E '^```[A-Za-z]' "$doc" | sort | uniq -c | sed 's/^ *//')
expected=$'1 ```c\n1 ```cmake\n1 ```java'
if [ "$tagged" != "$expected" ]; then
    echo "docs examples: $doc should hold one c, one cmake and one java block; it holds:"
    echo "$tagged"
    exit 1
fi

shown() { echo "== $*"; "$@"; }
block cmake >"$work/c/CMakeLists.txt"
block c >"$work/c/host.c"
shown cmake -S "$work/c" -B "$work/c/build" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" "${configure_args[@]}" >/dev/null
shown cmake --build "$work/c/build" >/dev/null
(cd "$work/c" && shown ./build/my_host)
[ -s "$work/c/battle.png" ] || { echo "docs examples: the C host wrote no battle.png"; exit 1; }

if [ -n "$javac" ]; then
    jar="$prefix/share/java/gameview.jar"
    block java >"$work/java/Host.java"
    shown "$javac" -d "$work/java/classes" -cp "$jar" "$work/java/Host.java"
    echo "== java Host"
    if ! (cd "$work/java" && "$java" -Xcheck:jni -Djava.library.path="$libdir" -cp "classes:$jar" Host \
            >out.txt 2>&1); then
        cat "$work/java/out.txt"
        echo "docs examples: the Java host failed"
        exit 1
    fi
    cat "$work/java/out.txt"
    if grep -E 'WARNING in native method|JNI local refs|Warning: .*JNI' "$work/java/out.txt"; then
        echo "docs examples: -Xcheck:jni warned"
        exit 1
    fi
    [ -s "$work/java/battle.png" ] || { echo "docs examples: the Java host wrote no battle.png"; exit 1; }
fi
echo "docs examples: all ran"
