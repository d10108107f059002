#!/usr/bin/env bash
# Renders every man page the build made with man's warnings on, and checks that each subcommand of
# the help has its page, listed on the program's page and showing what the help shows.
# Usage: man_pages_test.sh MAN1_DIR PROGRAM
set -uo pipefail
dir=$1 program=$2
export LC_ALL=C.UTF-8 MANWIDTH=200

passed=0
failed=0
check() {
    if "$@"; then
        ((++passed))
    else
        ((++failed))
        echo "FAIL: $1 ${*: -1}"
    fi
}
no_warnings() {
    local warnings
    warnings=$(man --warnings -l "$1" 2>&1 >/dev/null)
    [[ -z $warnings ]] || echo "$warnings"
    [[ -z $warnings ]]
}
contains() { [[ $1 == *"$2"* ]]; }

for page in "$dir"/*.1.gz; do check no_warnings "$page"; done

program_page=$(man -l "$dir/quorvel-tools.1.gz")
mapfile -t subcommands < <("$program" --help | sed -n '/^Subcommands:/,$p' | awk 'NR > 1 && NF { print $1 }')
check test "${#subcommands[@]}" -gt 10
for sub in "${subcommands[@]}"; do
    check test -f "$dir/quorvel-tools-$sub.1.gz"
    check contains "$program_page" "quorvel-tools-$sub(1)"
done

spell_page=$(man -l "$dir/quorvel-tools-spell-export.1.gz")
for text in "quorvel-tools-spell-export - Export the spell table to JSON" \
    "quorvel-tools spell-export [OPTIONS] PATH" "--schools SCHOOLS" "Spell schools to include in the export." \
    "Values: war, life, item, creature, void." "Default: base." "-o, --output OUT" "quorvel-tools(1)"; do
    check contains "$spell_page" "$text"
done
# The help's closing text, with its table lines kept as they are.
check contains "$(man -l "$dir/quorvel-tools-diff.1.gz")" "  M ID TYPE OLDSIZE -> NEWSIZE   bytes or type differ"

echo "$passed passed, $failed failed"
((failed == 0))
