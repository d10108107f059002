// Serving the page's files from memory: nothing under the page's URLs reaches the file system.
#include "commands/serve/page.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "commands/serve/byte_range.hpp"
#include "quorvel/dat/utils/quote_path.hpp"

namespace quorvel {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 12> content_types{{
    {".css", "text/css; charset=utf-8"},
    {".html", "text/html; charset=utf-8"},
    {".ico", "image/x-icon"},
    {".jpg", "image/jpeg"},
    {".js", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".txt", "text/plain; charset=utf-8"},
    {".woff2", "font/woff2"},
    {".wasm", "application/wasm"},
}};

}  // namespace

std::string_view page_content_type(std::string_view name) {
    for (const auto& [extension, type] : content_types)
        if (name.ends_with(extension)) return type;
    return "application/octet-stream";
}

ApiResponse page_response(std::string_view name, const ApiRequest& request) {
    const auto files = page_files();
    const auto file = std::ranges::find(files, name, &PageFile::name);
    if (file == files.end()) return ApiResponse::error(404, Error(fmt::format("No page file {}", quote_text(name))));
    const std::string tag = entity_tag(file->bytes);
    ApiResponse response{.status = 200, .content_type = std::string(page_content_type(name)), .body = {}, .headers = {}};
    response.headers = {{"ETag", tag}, {"Cache-Control", "no-cache"}};
    if (!request.if_none_match.empty() && none_match_hits(request.if_none_match, tag)) response.status = 304;
    else response.body = std::string(file->bytes);
    return response;
}

}  // namespace quorvel
