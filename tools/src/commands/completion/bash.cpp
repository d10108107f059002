// The completion script for bash: two tables made from the command line, and one fixed function.
#include <algorithm>

#include <fmt/format.h>

#include "scripts.hpp"

namespace quorvel {

namespace {

// How an argument's value completes, as the script's value table says it.
std::string value_kind(const ArgumentModel& argument) {
    // A path argument completes file names whatever its words. Otherwise the kind is a keyword
    // followed by the choices. A list with words json and text gives "list json text", which the
    // script strips back to "json text". With neither, the kind is "text", which the script's
    // catch-all arm completes with nothing.
    if (argument.path) return "path";
    if (!argument.words.empty()) return (argument.list ? "list " : "words ") + joined(argument.words);
    return "text";
}

// Every name of every option, aliases included, in declaration order; duplicates are kept.
std::vector<std::string> option_names(const std::vector<ArgumentModel>& options) {
    std::vector<std::string> names;
    for (const auto& option : options) names.insert(names.end(), option.names.begin(), option.names.end());
    return names;
}

// The case arm that gives `kind` for each of `patterns`.
void append_arm(std::string& out, const std::vector<std::string>& patterns, const std::string& kind) {
    // Each pattern is single-quoted so case matches it literally, and several are joined with "|":
    // "diff -j" and "diff --jobs" give 'diff -j'|'diff --jobs'). An empty pattern matches only an
    // empty subject.
    std::string alternatives;
    for (const auto& pattern : patterns) alternatives += (alternatives.empty() ? "" : "|") + single_quoted(pattern);
    fmt::format_to(std::back_inserter(out), "    {}) echo {} ;;\n", alternatives, single_quoted(kind));
}

// Arm keys match the "$1 $2" that _value switches on: "SUB INDEX" for a positional, and "SUB NAME"
// for each option name.
void append_values(std::string& out, const std::string& sub, const std::vector<ArgumentModel>& positionals,
                   const std::vector<ArgumentModel>& options) {
    // Positionals are numbered from 0, so the second positional of subcommand diff gets the key
    // "diff 1".
    for (std::size_t i = 0; i < positionals.size(); ++i)
        append_arm(out, {fmt::format("{} {}", sub, i)}, value_kind(positionals[i]));
    for (const auto& option : options) {
        // A flag gets no arm, so _value prints nothing for it and the script's word loop does not
        // take the next word as its value.
        if (option.value_name.empty()) continue;
        std::vector<std::string> patterns;
        for (const auto& name : option.names) patterns.push_back(sub + " " + name);
        append_arm(out, patterns, value_kind(option));
    }
}

// fmt fills {0} with the function name and {1} with the program, so every brace the shell needs is
// doubled. The loop finds the subcommand (the first non-option word) and counts the positionals
// after it, skipping an option's value word and any "=" word. Example: for "prog diff --jobs 4
// old.dat" with the cursor after it, and --jobs taking a value, sub=diff and positional=1, so the
// kind comes from _value diff 1.
constexpr const char* completion_function = R"script(
{0}() {{
    local cur=${{COMP_WORDS[COMP_CWORD]}} prev=${{COMP_WORDS[COMP_CWORD-1]}}
    local sub= positional=0 i word kind
    # "--option=value" comes as three words: the option, "=" and the value.
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]]; then
        prev=${{COMP_WORDS[COMP_CWORD-2]}}
    fi
    for ((i = 1; i < COMP_CWORD; ++i)); do
        word=${{COMP_WORDS[i]}}
        if [[ $word == -* ]]; then
            [[ -n $({0}_value "$sub" "$word") ]] || continue
            [[ ${{COMP_WORDS[i+1]}} == = ]] && ((++i))
            ((++i))
        elif [[ -z $sub ]]; then
            sub=$word
        else
            ((++positional))
        fi
    done
    if [[ $prev == -* ]] && kind=$({0}_value "$sub" "$prev") && [[ -n $kind ]]; then
        :
    elif [[ $cur == -* ]]; then
        kind="words $({0}_options "$sub")"
    else
        kind=$({0}_value "$sub" "$positional")
    fi
    case $kind in
    path)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
    words\ *)
        mapfile -t COMPREPLY < <(compgen -W "${{kind#words }}" -- "$cur") ;;
    list\ *)
        # Only the piece after the last comma is completed.
        local head=
        [[ $cur == *,* ]] && head=${{cur%,*}},
        mapfile -t COMPREPLY < <(compgen -P "$head" -W "${{kind#list }}" -- "${{cur##*,}}") ;;
    *)
        COMPREPLY=() ;;
    esac
}}

complete -F {0} {1}
)script";

}  // namespace

std::string bash_script(const CommandLineModel& model) {
    std::string function = "_" + model.program;
    // A program named my-tool gets the function _my_tool.
    std::ranges::replace(function, '-', '_');

    std::string out = fmt::format("# bash completion for {0}, made by \"{0} completion bash\".\n\n", model.program);
    fmt::format_to(std::back_inserter(out),
                   "# The options of subcommand $1, or of the program itself when $1 is empty.\n"
                   "{}_options() {{\n    case $1 in\n",
                   function);
    // The empty pattern is the program's own arm, taken when the script passes an empty
    // subcommand.
    append_arm(out, {""}, joined(option_names(model.options)));
    for (const auto& sub : model.subcommands) append_arm(out, {sub.name}, joined(option_names(sub.options)));
    out += "    esac\n}\n\n";

    fmt::format_to(std::back_inserter(out),
                   "# How the value of option $2 of subcommand $1 completes, or that of its positional argument\n"
                   "# number $2 (from 0; the subcommand is the program's first): path, text, \"words WORD...\", or\n"
                   "# \"list WORD...\" for a comma-separated list. Nothing for a flag or a positional past the last.\n"
                   "{}_value() {{\n    case \"$1 $2\" in\n",
                   function);
    std::vector<std::string> names;
    for (const auto& sub : model.subcommands) names.push_back(sub.name);
    // The subcommand names act as positional 0 of the program itself (subcommand ""), whose key "
    // 0" offers them for the first word. With no subcommands the words are empty and the kind
    // falls back to text.
    ArgumentModel subcommand;
    subcommand.words = names;
    append_values(out, "", {subcommand}, model.options);
    for (const auto& sub : model.subcommands) append_values(out, sub.name, sub.positionals, sub.options);
    out += "    esac\n}\n";

    fmt::format_to(std::back_inserter(out), completion_function, function, model.program);
    return out;
}

}  // namespace quorvel
