// The HTTP interface as one function from a request to a response, independent of any server library.
#pragma once

#include <span>

#include "commands/serve/api_response.hpp"
#include "commands/serve/served_input.hpp"

namespace quorvel {

/// Routes the request to the page or to an endpoint of the interface. Never fails: every problem is a
/// response with its status (400 malformed, 404 unknown, 405 method, 415 no such form, 416 range,
/// 422 damaged data).
ApiResponse respond(std::span<const ServedInput> inputs, const ApiRequest& request);

}  // namespace quorvel
