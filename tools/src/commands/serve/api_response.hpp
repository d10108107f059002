// What the HTTP interface answers, before any server library sees it: status, type, body, headers.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvel/dat/error.hpp"
#include "quorvel/tools/error.hpp"

namespace quorvel {

/// The parts of a request the interface reads.
struct ApiRequest {
    std::string_view method;
    /// The path and query as sent, still percent-encoded.
    std::string_view target;
    /// The Range and If-None-Match headers; empty when absent.
    std::string_view range;
    std::string_view if_none_match;
};

struct ApiResponse {
    int status = 200;
    std::string content_type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    /// A 200 response of JSON text.
    static ApiResponse json(std::string body, std::string content_type = "application/json");
    /// `{"error": TEXT}` with TEXT the error as the command reports it, without "Error: ".
    static ApiResponse error(int status, const Error& error);
};

/// 404 for an entry that is not there; 400 for a namespace label that is malformed, names no
/// namespace, or is needed to choose one; 422 for everything else (the input's data is damaged).
int lookup_status(const DatError& error);

}  // namespace quorvel
