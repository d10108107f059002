// What every subcommand supplies: its name and help texts, its arguments and its handler.
#pragma once

#include "quorvel/tools/error.hpp"
#include "quorvel/tools/output.hpp"

namespace CLI {
class App;
}

namespace quorvel {

/// One subcommand, defined in its folder under `commands/` as the static member `definition` of its
/// arguments type; the list in `commands.hpp` names the arguments types.
template <class Arguments>
struct CommandDefinition {
    const char* name;
    /// The one-line text of the top-level help.
    const char* description;
    /// Text after the argument list in the subcommand's help; empty for none.
    const char* footer;
    /// Declares the arguments on the subcommand; parsing stores each into `arguments`.
    void (*declare)(CLI::App& sub, Arguments& arguments);
    /// Prints normal output to `out`; returns the error for `main` to report.
    Result<> (*run)(const Arguments& arguments, Output& out);
};

}  // namespace quorvel
