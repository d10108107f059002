#!/usr/bin/env bash
# Builds the Debian package of a build directory with CPack and checks it unpacked into a scratch
# directory: its files, the program and the Python package run from there, bash-completion finds the
# completion there, and lintian reports no error.
# Usage: deb_test.sh CPACK BUILD_DIR WORK_DIR SAMPLE_WRITER [PYTHON]
set -euo pipefail
cpack=$1 build=$2 work=$3 sample=$4 python=${5:-}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$work/cpack.log")"
debs=("$work"/quorvel-tools_*_*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || fail "expected one quorvel-tools_VERSION_ARCH.deb, found: ${debs[*]}"
deb=${debs[0]}
root=$work/root
dpkg-deb -x "$deb" "$root"

for file in usr/bin/quorvel-tools usr/share/man/man1/quorvel-tools.1.gz usr/share/man/man1/quorvel-tools-unpack.1.gz \
    usr/share/bash-completion/completions/quorvel-tools usr/share/zsh/vendor-completions/_quorvel-tools \
    usr/share/fish/vendor_completions.d/quorvel-tools.fish usr/share/doc/quorvel-tools/copyright \
    usr/share/doc/quorvel-tools/changelog.gz usr/include/quorvel/dat/dat_database.hpp \
    usr/libexec/quorvel-tools/quorvel-serve; do
    [[ -f $root/$file ]] || fail "not in the package: $file"
done
[[ -n $(find "$root/usr/lib" -path '*/cmake/quorvel/quorvelConfig.cmake') ]] || fail "no CMake package"

# The program, run from the unpacked package, exports each entry of a sample with its size.
"$sample" "$work/sample.dat" "$work/expected.txt"
program=$root/usr/bin/quorvel-tools
[[ $("$program" --version) == "quorvel-tools $(dpkg-deb -f "$deb" Version)" ]] || fail "--version: $("$program" --version)"
while read -r id size _; do
    "$program" export "$work/sample.dat" "0x$id" -o "$work/entry.bin" >/dev/null
    [[ $(stat -c %s "$work/entry.bin") == "$size" ]] || fail "export 0x$id: not $size bytes"
done <"$work/expected.txt"
# serve runs the server program installed beside it, which reports the missing input.
served=$("$program" serve "$work/missing.dat" --port 0 2>&1) && fail "serve of a missing input succeeded"
[[ $served == "Error: Cannot serve \"$work/missing.dat\""* ]] || fail "serve: $served"

# The Python package imports from the unpacked tree and reads the sample: its listing, by the same
# checksum as the package test's consumer.
if [[ -n $python ]]; then
    [[ $(dpkg-deb -f "$deb" Depends) == *libc6* ]] || fail "Depends lacks the computed libc6: $(dpkg-deb -f "$deb" Depends)"
    PYTHONPATH=$root/usr/lib/python3/dist-packages "$python" - "$root" "$work/sample.dat" >"$work/listing.txt" <<'EOF'
import sys
import quorvel

root, sample = sys.argv[1:]
assert quorvel.__file__.startswith(root), quorvel.__file__
with quorvel.open(sample) as source:
    for entry in source.entries():
        data = source.read(entry)
        digest = 2166136261
        for byte in data:
            digest = ((digest ^ byte) * 16777619) & 0xFFFFFFFF
        print(f"{entry.id:08X} {len(data)} {digest:08X}")
EOF
    cmp -s "$work/listing.txt" "$work/expected.txt" || fail "Python listing: $(cat "$work/listing.txt")"
fi

# bash-completion loads the completion from the data directory beside the program's.
XDG_DATA_DIRS=$root/usr/share bash -c \
    'source /usr/share/bash-completion/bash_completion && __load_completion quorvel-tools && complete -p quorvel-tools' \
    >"$work/complete.txt" 2>&1 || fail "bash-completion: $(cat "$work/complete.txt")"
[[ $(cat "$work/complete.txt") == "complete -F _quorvel_tools quorvel-tools" ]] || fail "registered: $(cat "$work/complete.txt")"

# Lintian fails on errors, and also when it could not check the package at all.
status=0
lintian --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 || status=$?
cat "$work/lintian.txt"
[[ $status == 0 ]] && ! grep -q '^E: ' "$work/lintian.txt" || fail "lintian (status $status) reports errors"
echo "package checked: $deb"
