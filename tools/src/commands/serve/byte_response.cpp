// An entry's bytes as a download: tagged, and answered in part or not at all when the client asks.
#include <fmt/format.h>

#include "commands/serve/bodies.hpp"
#include "commands/serve/byte_range.hpp"
#include "quorvel/common/overloaded.hpp"
#include "quorvel/dat/utils/quote_path.hpp"

namespace quorvel {

// The tag is taken over the whole body, so a ranged request and a whole request of one entry share
// the same ETag. The headers are set before the If-None-Match check, so a 304 carries them too.
ApiResponse byte_response(std::string bytes, std::string content_type, std::string file_name, const ApiRequest& request) {
    const std::string tag = entity_tag(bytes);
    ApiResponse response{.status = 200, .content_type = std::move(content_type), .body = {}, .headers = {}};
    response.headers = {{"ETag", tag},
                        {"Accept-Ranges", "bytes"},
                        {"Cache-Control", "no-cache"},
                        {"Content-Disposition", fmt::format("attachment; filename=\"{}\"", file_name)}};
    // A matching tag answers 304 with an empty body and never looks at the Range header, because
    // the client already holds these bytes.
    if (!request.if_none_match.empty() && none_match_hits(request.if_none_match, tag)) {
        response.status = 304;
        return response;
    }
    const std::uint64_t size = bytes.size();
    return std::visit(
        Overloaded{
            [&](WholeBody) {
                response.body = std::move(bytes);
                return std::move(response);
            },
            [&](ByteRange range) {
                response.status = 206;
                response.headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", range.first, range.last, size));
                // parse_byte_range gives first <= last <= size - 1, so substr stays inside the
                // body; e.g. "bytes=2-" on 10 bytes gives first 2 and last 9, which is 8 bytes and
                // "Content-Range: bytes 2-9/10".
                response.body = bytes.substr(range.first, range.last - range.first + 1);
                return std::move(response);
            },
            [&](UnsatisfiableRange) {
                ApiResponse refused = ApiResponse::error(
                    416, Error(fmt::format("The range {} lies outside the {} bytes", quote_text(request.range), size)));
                refused.headers.emplace_back("Content-Range", fmt::format("bytes */{}", size));
                return refused;
            },
        },
        request.range.empty() ? RangeRequest(WholeBody{}) : parse_byte_range(request.range, size));
}

}  // namespace quorvel
