// Reads the declared command line back from the parser's apps and options.
#include "quorvel/tools/command_line_model.hpp"

#include <CLI/CLI.hpp>

#include "quorvel/tools/arguments.hpp"

namespace quorvel {

namespace {

ArgumentModel read_argument(CLI::Option& option) {
    ArgumentModel argument;
    argument.help = option.get_description();
    argument.required = option.get_required();
    if (option.get_positional()) {
        // A positional's name is its value name, e.g. "PATH".
        argument.value_name = option.get_name();
    } else {
        // The parser keeps names without their dashes, so "-j,--jobs" is read back as {"-j",
        // "--jobs"}.
        for (const auto& name : option.get_snames()) argument.names.push_back("-" + name);
        for (const auto& name : option.get_lnames()) argument.names.push_back("--" + name);
        // The type name goes on with the checks' descriptions, each after a colon.
        if (option.get_type_size() > 0) {
            const std::string type = option.get_type_name();
            // The part before the first colon, e.g. "NAME:{json,text}" gives "NAME".
            argument.value_name = type.substr(0, type.find(':'));
        }
    }
    argument.default_value = option.get_default_str();
    argument.words = allowed_words(option);
    argument.path = takes_path(option);
    argument.list = option.get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll;
    return argument;
}

SubcommandModel read_subcommand(CLI::App& sub) {
    // Arguments keep their declaration order, split into positionals and options.
    SubcommandModel model{sub.get_name(), sub.get_description(), sub.get_footer(), {}, {}};
    for (CLI::Option* option : sub.get_options()) {
        auto& arguments = option->get_positional() ? model.positionals : model.options;
        arguments.push_back(read_argument(*option));
    }
    return model;
}

}  // namespace

CommandLineModel read_declaration(CLI::App& app) {
    // The version stays empty here for the caller to fill in.
    CommandLineModel model{app.get_name(), "", {}, {}};
    for (CLI::Option* option : app.get_options()) model.options.push_back(read_argument(*option));
    // With a filter the parser lists every declared subcommand, not just the parsed ones; this
    // filter accepts all of them.
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
        model.subcommands.push_back(read_subcommand(*sub));
    return model;
}

}  // namespace quorvel
