// The completion script for zsh: one _arguments call per subcommand, listing its options and positionals.
#include <fmt/format.h>

#include "scripts.hpp"

namespace quorvel {

namespace {

// _arguments takes a backslash before any of these in its descriptions and messages.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == ':' || c == '[' || c == ']') out += '\\';
        out += c;
    }
    return out;
}

// What completes a value: its words, a comma list of them, file names, or nothing.
std::string action(const ArgumentModel& argument) {
    if (argument.path) return "_files";
    if (argument.words.empty()) return " ";
    if (argument.list) return "_sequence compadd - " + joined(argument.words);
    return "(" + joined(argument.words) + ")";
}

// An option and its aliases exclude each other; a list option may repeat.
std::string option_spec(const ArgumentModel& option) {
    std::string exclusions = option.names.size() > 1 ? "(" + joined(option.names) + ")" : "";
    if (option.list) exclusions = "*";

    std::string after = "[" + escaped(option.help) + "]";
    if (!option.value_name.empty()) after += ":" + escaped(option.value_name) + ":" + action(option);

    std::string words;
    for (const auto& name : option.names) {
        // A short option takes its value in the same word or the next, a long one after "=" or in the next.
        const char* value_form = option.value_name.empty() ? "" : name.starts_with("--") ? "=" : "+";
        words += " \\\n      " + single_quoted(exclusions + name + value_form + after);
    }
    return words;
}

std::string positional_spec(const ArgumentModel& positional) {
    const std::string message = positional.help.empty() ? positional.value_name
                                                        : positional.value_name + " - " + positional.help;
    return " \\\n      " +
           single_quoted((positional.required ? ":" : "::") + escaped(message) + ":" + action(positional));
}

std::string arguments_call(const std::vector<ArgumentModel>& positionals, const std::vector<ArgumentModel>& options) {
    std::string call = "_arguments -s -S";
    for (const auto& option : options) call += option_spec(option);
    for (const auto& positional : positionals) call += positional_spec(positional);
    return call;
}

}  // namespace

std::string zsh_script(const CommandLineModel& model) {
    const std::string function = "_" + model.program;
    std::string out = fmt::format("#compdef {0}\n# zsh completion for {0}, made by \"{0} completion zsh\".\n\n"
                                  "{1}() {{\n"
                                  "  local curcontext=$curcontext state state_descr line ret=1\n"
                                  "  typeset -A opt_args\n"
                                  "  {2} \\\n"
                                  "      ': :->subcommand' '*:: :->argument' && ret=0\n"
                                  "  case $state in\n"
                                  "  subcommand)\n"
                                  "    local -a subcommands=(\n",
                                  model.program, function, arguments_call({}, model.options));
    for (const auto& sub : model.subcommands)
        out += "      " + single_quoted(escaped(sub.name) + ":" + sub.description) + "\n";
    out += "    )\n"
           "    _describe -t subcommands subcommand subcommands && ret=0 ;;\n"
           "  argument)\n"
           "    curcontext=${curcontext%:*:*}:" + model.program + "-$words[1]:\n"
           "    case $words[1] in\n";
    for (const auto& sub : model.subcommands)
        fmt::format_to(std::back_inserter(out), "    {})\n      {} && ret=0 ;;\n", single_quoted(sub.name),
                       arguments_call(sub.positionals, sub.options));
    fmt::format_to(std::back_inserter(out),
                   "    esac ;;\n"
                   "  esac\n"
                   "  return ret\n"
                   "}}\n\n"
                   "# Loaded from $fpath the file is the function's body; sourced, it registers the function.\n"
                   "if [[ $funcstack[1] == {0} ]]; then\n"
                   "  {0} \"$@\"\n"
                   "else\n"
                   "  compdef {0} {1}\n"
                   "fi\n",
                   function, model.program);
    return out;
}

}  // namespace quorvel
