// GET /api/diff: the JSON Lines "diff --json" prints for two of the inputs.
#include <fmt/format.h>

#include "commands/diff/diff.hpp"
#include "commands/serve/bodies.hpp"

namespace quorvel {

namespace {

// The input a parameter names: 400 when it is missing or malformed, 404 when there is no such input.
std::expected<const Provider*, ApiResponse> side(std::span<const ServedInput> inputs, const QueryParameters& query,
                                                 std::string_view name) {
    // get() tells an absent parameter, answered here with its own message, from a present but
    // malformed one, which number() reports on the next step.
    if (!query.get(name)) return std::unexpected(ApiResponse::error(400, Error(fmt::format("Missing parameter \"{}\"", name))));
    auto n = query.number(name, 0, std::numeric_limits<std::uint32_t>::max());
    if (!n) return std::unexpected(ApiResponse::error(400, n.error()));
    // Inputs are counted from zero: with two inputs, old=2 or new=2 answers 404.
    if (*n >= inputs.size()) return std::unexpected(ApiResponse::error(404, Error(fmt::format("No input {}", *n))));
    return &inputs[*n].provider;
}

}  // namespace

ApiResponse diff_response(std::span<const ServedInput> inputs, const QueryParameters& query) {
    auto old_input = side(inputs, query, "old");
    // Old is checked before new, so when both are bad only the old side's error reaches the
    // client.
    if (!old_input) return std::move(old_input.error());
    auto new_input = side(inputs, query, "new");
    if (!new_input) return std::move(new_input.error());
    DiffCommand command;
    command.json = true;
    auto records = query.flag("records");
    if (!records) return ApiResponse::error(400, records.error());
    command.records = *records;
    if (const auto label = query.get("namespace")) {
        command.namespace_label = std::string(*label);
        // The label is resolved in both inputs before any comparing, so a label that either one
        // cannot resolve answers 400 here instead of 422 from inside the diff.
        for (const Provider* input : {*old_input, *new_input})
            if (auto ns = input->source().lookup_namespace(command.namespace_label); !ns)
                return ApiResponse::error(400, Error(ns.error()));
    }
    Output out;
    // Output buffers the printed lines in memory; a failure of the comparison itself counts as
    // damaged data, 422.
    if (auto compared = diff_inputs(**old_input, **new_input, command, out); !compared)
        return ApiResponse::error(422, compared.error());
    // The body is the JSON Lines text as printed, one object per line, hence the ndjson media type
    // rather than application/json.
    return ApiResponse::json(std::string(out.buffered()), "application/x-ndjson");
}

}  // namespace quorvel
