// Routing: the path's segments choose the endpoint, and each endpoint names the parameters it takes.
#include "commands/serve/api.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "commands/serve/bodies.hpp"
#include "commands/serve/page.hpp"
#include "quorvel/dat/utils/parse_number.hpp"
#include "quorvel/dat/utils/quote_path.hpp"

namespace quorvel {

namespace {

using Segments = std::vector<std::string>;

// Each list names the only parameters its endpoint accepts. It is handed to
// QueryParameters::parse, and a failed parse answers 400. An empty list means no parameter is
// accepted.
constexpr std::array<std::string_view, 0> no_parameters{};
constexpr std::array<std::string_view, 5> entries_parameters{"offset", "limit", "type", "ids", "namespace"};
constexpr std::array<std::string_view, 1> entry_parameters{"namespace"};
constexpr std::array<std::string_view, 4> map_parameters{"region", "scale", "gray16", "namespace"};
constexpr std::array<std::string_view, 4> diff_parameters{"old", "new", "records", "namespace"};

// Every unmatched route ends here with 404, quoting the path only, without its query.
ApiResponse not_found(std::string_view path) {
    return ApiResponse::error(404, Error(fmt::format("No such path {}", quote_text(path))));
}

// /api/inputs/N/...: the input's own endpoints.
ApiResponse input_endpoint(std::span<const ServedInput> inputs, const Segments& segments, std::string_view path,
                           std::string_view query_text, const ApiRequest& request) {
    // segments[2] is N in /api/inputs/N and is read as decimal. N indexes inputs from 0, so N
    // equal to the number of inputs is 404.
    const auto n = parse_u32(segments[2], 10);
    if (!n) return ApiResponse::error(400, Error(fmt::format("Invalid input number {}", quote_text(segments[2]))));
    if (*n >= inputs.size()) return ApiResponse::error(404, Error(fmt::format("No input {}", *n)));
    const Provider& provider = inputs[*n].provider;
    // Parses the query against the endpoint's allowed names first. A query error answers 400
    // before the endpoint runs.
    const auto with = [&](std::span<const std::string_view> allowed, auto&& answer) {
        auto query = QueryParameters::parse(query_text, allowed);
        if (!query) return ApiResponse::error(400, query.error());
        return answer(*query);
    };
    // map.png matches only as the fourth and last segment, as in /api/inputs/0/map.png.
    if (segments.size() == 4 && segments[3] == "map.png")
        return with(map_parameters, [&](const QueryParameters& q) { return map_response(provider, q); });
    if (segments.size() < 4 || segments[3] != "entries") return not_found(path);
    if (segments.size() == 4)
        return with(entries_parameters, [&](const QueryParameters& q) { return entries_response(provider, q); });
    // With five segments, as in /api/inputs/0/entries/ID, form stays empty. A sixth segment must
    // be raw, native or decoded.
    std::string_view form;
    if (segments.size() == 6) {
        form = segments[5];
        if (form != "raw" && form != "native" && form != "decoded") return not_found(path);
    } else if (segments.size() != 5) {
        return not_found(path);
    }
    return with(entry_parameters,
                [&](const QueryParameters& q) { return entry_response(provider, segments[4], form, q, request); });
}

}  // namespace

// The method is checked before the path, so a POST to any path gets 405 with an Allow header. HEAD
// is routed exactly like GET.
ApiResponse respond(std::span<const ServedInput> inputs, const ApiRequest& request) {
    if (request.method != "GET" && request.method != "HEAD") {
        ApiResponse refused =
            ApiResponse::error(405, Error(fmt::format("Method {} is not allowed: only GET and HEAD", quote_text(request.method))));
        refused.headers.emplace_back("Allow", "GET, HEAD");
        return refused;
    }
    // The path and query are split before routing, so only the path is split into segments.
    const auto [path, query_text] = split_target(request.target);
    auto segments = path_segments(path);
    if (!segments) return ApiResponse::error(400, segments.error());

    // No segments means the site root, which gives the index.
    if (segments->empty()) return index_response(inputs, request);
    // The remaining segments are joined back with "/", so /page/a/b asks for page "a/b". The query
    // is not parsed for pages.
    if ((*segments)[0] == "page" && segments->size() >= 2) {
        std::string name = (*segments)[1];
        for (std::size_t i = 2; i < segments->size(); ++i) name += "/" + (*segments)[i];
        return page_response(name, request);
    }
    if ((*segments)[0] != "api" || segments->size() < 2) return not_found(path);
    // /api/inputs takes no parameters, so any query parameter fails with 400.
    if ((*segments)[1] == "inputs" && segments->size() == 2) {
        auto query = QueryParameters::parse(query_text, no_parameters);
        if (!query) return ApiResponse::error(400, query.error());
        return inputs_response(inputs);
    }
    if ((*segments)[1] == "inputs") return input_endpoint(inputs, *segments, path, query_text, request);
    // /api/diff is routed with the whole list of inputs, not one input like the endpoints above.
    if ((*segments)[1] == "diff" && segments->size() == 2) {
        auto query = QueryParameters::parse(query_text, diff_parameters);
        if (!query) return ApiResponse::error(400, query.error());
        return diff_response(inputs, *query);
    }
    // Any other path under /api answers 404.
    return not_found(path);
}

}  // namespace quorvel
