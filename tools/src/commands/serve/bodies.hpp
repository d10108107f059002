// The responses of the HTTP interface's endpoints, each the body of the matching command's output.
#pragma once

#include <span>
#include <string_view>

#include "commands/serve/api_response.hpp"
#include "commands/serve/query.hpp"
#include "commands/serve/served_input.hpp"

namespace quorvel {

/// GET /api/inputs: one object per input, with its file name and "meta --json".
ApiResponse inputs_response(std::span<const ServedInput> inputs);

/// GET /api/inputs/N/entries: a page of the "list --json" objects, filtered as unpack filters.
ApiResponse entries_response(const Provider& provider, const QueryParameters& query);

/// The forms of one entry: "" for "info --json", "raw", "native" or "decoded".
ApiResponse entry_response(const Provider& provider, std::string_view id_text, std::string_view form,
                           const QueryParameters& query, const ApiRequest& request);

/// GET /api/inputs/N/map.png: the PNG "map" writes.
ApiResponse map_response(const Provider& provider, const QueryParameters& query);

/// GET /api/diff: what "diff --json" prints.
ApiResponse diff_response(std::span<const ServedInput> inputs, const QueryParameters& query);

/// The bytes of an entry as a download: with an entity tag, answering If-None-Match with 304 and a
/// Range with 206 or 416.
ApiResponse byte_response(std::string bytes, std::string content_type, std::string file_name, const ApiRequest& request);

}  // namespace quorvel
