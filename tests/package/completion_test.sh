#!/usr/bin/env bash
# Drives the bash completion that the program prints as bash's programmable completion would: the
# words of a command line in COMP_WORDS, the one being completed at COMP_CWORD, then COMPREPLY. The
# fish script is driven through fish's own `complete -C`, and the zsh script's syntax checked.
# Usage: completion_test.sh PROGRAM
set -uo pipefail
program=$(realpath "$1")

# shellcheck source=/dev/null
source <("$program" completion bash) || exit 1
[[ $(complete -p quorvel-tools) == "complete -F _quorvel_tools quorvel-tools" ]] || {
    echo "FAIL: not registered: $(complete -p quorvel-tools 2>&1)"
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir samples
touch sample.dat other.qva

passed=0
failed=0
# compare WHAT GOT WANT...: GOT is the candidates, one a line, WANT in any order.
compare() {
    local what=$1 got=$2
    shift 2
    got=$(sort <<<"$got" | xargs)
    local want
    want=$(printf '%s\n' "$@" | sort | xargs)
    if [[ $got == "$want" ]]; then
        ((++passed))
    else
        ((++failed))
        echo "FAIL: $what: got [$got], want [$want]"
    fi
}

# expect LINE CANDIDATES...: completing the last word of "quorvel-tools LINE" (a line ending in a
# blank completes an empty word) offers exactly CANDIDATES, in any order.
expect() {
    local line=$1
    shift
    local -a words
    read -ra words <<<"$line"
    [[ $line == *" " || -z $line ]] && words+=("")
    COMP_WORDS=(quorvel-tools "${words[@]}")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _quorvel_tools
    compare "bash: quorvel-tools $line<TAB>" "$(printf '%s\n' "${COMPREPLY[@]}")" "$@"
}

# expect_fish LINE CANDIDATES...: the same through fish, which marks directories with a slash.
expect_fish() {
    local line="quorvel-tools $1"
    shift
    compare "fish: $line<TAB>" "$(fish -c 'source $argv[1]; complete -C$argv[2] | cut -f1' "$work/completion.fish" "$line")" "$@"
}

# The subcommands are those the help lists.
mapfile -t subcommands < <("$program" --help | sed -n '/^Subcommands:/,$p' | awk 'NR > 1 && NF { print $1 }')
((${#subcommands[@]} > 10)) || { echo "FAIL: no subcommands in the help"; exit 1; }
expect "" "${subcommands[@]}"
expect "weenie" weenie weenie-find weenie-export
expect "--v" --version
expect "help spell" spell-export
expect "completion " bash zsh fish
# Options, and the values of options with a fixed set of words, also after a comma in a list and as
# --option=value (which bash splits into the option, "=" and the value).
expect "spell-export --sc" --schools
expect "spell-export sample.dat --schools " war life item creature void
expect "spell-export --schools c" creature
expect "spell-export --schools war,l" war,life
expect "spell-export --schools = vo" void
expect "spell-export --preset =" base minimal
expect "qva-pack -j 2 --d" --dict
# File names where a path is expected: positional paths, -o, and a path after an option's value.
expect "meta sam" sample.dat samples
expect "unpack sample.dat " other.qva sample.dat samples
expect "export sample.dat 5 -o o" other.qva
expect "spell-export --schools war s" sample.dat samples
# Nothing for an id, or past the last positional argument.
expect "info sample.dat "
expect "verify sample.dat "

"$program" completion fish >"$work/completion.fish"
expect_fish "" "${subcommands[@]}"
expect_fish "spell-export --schools war,l" war,life
expect_fish "spell-export --preset=" --preset=base --preset=minimal
expect_fish "meta sam" sample.dat samples/
expect_fish "help spell" spell-export

"$program" completion zsh >"$work/_quorvel-tools"
if zsh -n "$work/_quorvel-tools"; then ((++passed)); else ((++failed)); echo "FAIL: zsh syntax"; fi

echo "$passed passed, $failed failed"
((failed == 0))
