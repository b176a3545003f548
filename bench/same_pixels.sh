#!/usr/bin/env bash
# Shows that a change leaves every pixel as it was: builds tools/make_screenshot
# against the program code of an earlier revision in a scratch directory, takes
# the pictures of the main window and of the multiples window at scale 1 and 2
# with it and with the current build, and compares them.
#   bench/same_pixels.sh [revision, default main]
# Exits 1 if any picture differs; the differences are left in the scratch
# directory it names.
set -euo pipefail

rev=${1:-main}
root=$(git rev-parse --show-toplevel)
current=$root/build/default/tools/make_screenshot
scratch=$(mktemp -d)

cmake --build "$root/build/default" --target make_screenshot >/dev/null
mkdir "$scratch/src"
git -C "$root" archive "$rev" | tar -x -C "$scratch/src"
# The same camera for both: only the program code differs.
cp "$root/tools/make_screenshot.cpp" "$scratch/src/tools/"
cmake -S "$scratch/src" -B "$scratch/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHALVEX_TESTS=OFF -DHALVEX_BENCH=OFF >/dev/null
cmake --build "$scratch/build" --target make_screenshot >/dev/null
earlier=$scratch/build/tools/make_screenshot

shot() { # tool scale prefix: writes prefix.png and prefix-multiples.png
    QT_SCALE_FACTOR=$2 "$1" "$3.png" "$3-multiples.png" 2>/dev/null
}

status=0
cd "$scratch"
for scale in 1 2; do
    shot "$earlier" "$scale" "before-$scale"
    shot "$current" "$scale" "after-$scale"
    for picture in "$scale" "$scale-multiples"; do
        differing=$(compare -metric AE "before-$picture.png" "after-$picture.png" \
            "diff-$picture.png" 2>&1 || true)
        echo "scale ${picture/-/, }: $differing pixels differ from $rev"
        [ "$differing" = "0" ] || status=1
    done
done
if [ "$status" -eq 0 ]; then
    rm -rf "$scratch"
else
    echo "pictures and differences: $scratch"
fi
exit "$status"
