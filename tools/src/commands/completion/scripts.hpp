// The completion script of each shell, made from the declared command line.
#pragma once

#include <string>
#include <string_view>

#include "quorvel/tools/command_line_model.hpp"

namespace quorvel {

/// Defines `_PROGRAM` (dashes as underscores) and registers it with `complete`.
std::string bash_script(const CommandLineModel& model);

/// An autoloadable `#compdef` file that also registers itself when sourced.
std::string zsh_script(const CommandLineModel& model);

/// `complete` commands for fish.
std::string fish_script(const CommandLineModel& model);

/// `text` between single quotes for a POSIX shell (bash, zsh).
std::string single_quoted(std::string_view text);

/// The words joined with single spaces.
std::string joined(const std::vector<std::string>& words);

}  // namespace quorvel
