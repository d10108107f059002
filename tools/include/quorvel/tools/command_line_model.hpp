// The declared command line read back as plain values: what the shell completions and the man pages
// are made from, so that they cannot disagree with the parser.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace quorvel {

/// One option or positional argument.
struct ArgumentModel {
    /// "-o", "--output"; empty for a positional argument.
    std::vector<std::string> names;
    /// "OUT", "PATH"; empty for a flag.
    std::string value_name;
    std::string help;
    /// The value taken when the option is absent, as the help shows it; empty for none.
    std::string default_value;
    /// The only values accepted, in the help's order; empty when any value may be given.
    std::vector<std::string> words;
    /// The value names a file or directory.
    bool path = false;
    /// Repeatable, and each value a comma-separated list.
    bool list = false;
    bool required = false;

    bool operator==(const ArgumentModel&) const = default;
};

struct SubcommandModel {
    std::string name;
    /// The one-line text of the top-level help.
    std::string description;
    /// The text after the argument list in its help; empty for none.
    std::string footer;
    /// In command-line order.
    std::vector<ArgumentModel> positionals;
    std::vector<ArgumentModel> options;

    bool operator==(const SubcommandModel&) const = default;
};

struct CommandLineModel {
    std::string program;
    std::string version;
    /// The program's own options (help and version).
    std::vector<ArgumentModel> options;
    /// In help order.
    std::vector<SubcommandModel> subcommands;

    bool operator==(const CommandLineModel&) const = default;
};

/// The options and subcommands declared on `app`, with their arguments; the version is left empty.
CommandLineModel read_declaration(CLI::App& app);

}  // namespace quorvel
