// Runs the handler that the parsed subcommand's definition names.
#include "quorvel/tools/commands.hpp"

#include "quorvel/common/overloaded.hpp"

namespace quorvel {

Result<> dispatch(const Commands& command, Output& out) {
    return std::visit([&](const auto& arguments) { return arguments.definition.run(arguments, out); }, command);
}

}  // namespace quorvel
