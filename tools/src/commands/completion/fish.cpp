// The completion script for fish: one `complete` command per subcommand, option and set of values.
#include <fmt/format.h>

#include "scripts.hpp"

namespace quorvel {

namespace {

// Between single quotes fish takes a backslash before a quote or a backslash.
std::string fish_quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    return out + "'";
}

// The values an argument takes, as arguments of `complete`: files, its words, or nothing.
std::string values(const ArgumentModel& argument, const std::string& list_function) {
    if (argument.path) return " -r -F";
    if (argument.words.empty()) return " -x";
    if (argument.list) return " -x -a " + fish_quoted("(" + list_function + " " + joined(argument.words) + ")");
    return " -x -a " + fish_quoted(joined(argument.words));
}

std::string option_line(const std::string& head, const ArgumentModel& option, const std::string& list_function) {
    std::string line = head;
    for (const auto& name : option.names)
        line += (name.starts_with("--") ? " -l " : " -s ") + name.substr(name.find_first_not_of('-'));
    if (!option.value_name.empty()) line += values(option, list_function);
    return line + " -d " + fish_quoted(option.help) + "\n";
}

}  // namespace

std::string fish_script(const CommandLineModel& model) {
    const std::string list_function = "__" + model.program + "_list";
    std::string out = fmt::format(
        "# fish completion for {0}, made by \"{0} completion fish\".\n\n"
        "# The words $argv for the piece of a comma-separated list after its last comma.\n"
        "function {1}\n"
        "    set -l done (string replace -r -- '^-[^=]*=' '' (commandline -ct) | string replace -r -- '[^,]*$' '')\n"
        "    printf '%s\\n' $done$argv\n"
        "end\n\n"
        "complete -c {0} -f\n",
        model.program, list_function);

    const std::string top = "complete -c " + model.program + " -n __fish_use_subcommand";
    for (const auto& option : model.options) out += option_line(top, option, list_function);
    for (const auto& sub : model.subcommands)
        out += top + " -a " + fish_quoted(sub.name) + " -d " + fish_quoted(sub.description) + "\n";

    // Fish does not count positional arguments: a subcommand that takes a path completes file names
    // for each, and one whose positional takes words completes those.
    for (const auto& sub : model.subcommands) {
        const std::string head =
            "complete -c " + model.program + " -n " + fish_quoted("__fish_seen_subcommand_from " + sub.name);
        for (const auto& option : sub.options) out += option_line(head, option, list_function);
        for (const auto& positional : sub.positionals) {
            if (positional.path) {
                out += head + " -F\n";
                break;
            }
            if (!positional.words.empty()) out += head + " -a " + fish_quoted(joined(positional.words)) + "\n";
        }
    }
    return out;
}

}  // namespace quorvel
