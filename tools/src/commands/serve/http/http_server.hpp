// The server program's work: the inputs opened, the port bound, requests answered until a signal.
#pragma once

#include "commands/serve/serve.hpp"

namespace quorvel {

/// Serves until SIGINT or SIGTERM, then returns success. Fails before serving anything when an input
/// cannot be opened or the address cannot be bound.
Result<> serve_inputs(const ServeCommand& command);

}  // namespace quorvel
