// The man pages of the program and of each subcommand, in roff, made from the declared command line.
#pragma once

#include <string>

#include "quorvel/tools/command_line_model.hpp"

namespace quorvel {

/// PROGRAM(1): the program's options and the list of subcommands, each with its own page.
std::string program_page(const CommandLineModel& model);

/// PROGRAM-SUBCOMMAND(1): the subcommand's synopsis, description, arguments and options.
std::string subcommand_page(const CommandLineModel& model, const SubcommandModel& sub);

}  // namespace quorvel
