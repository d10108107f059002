// Serving the page's files from memory: nothing under the page's URLs reaches the file system.
#include "commands/serve/page.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "commands/serve/byte_range.hpp"
#include "commands/serve/first_rows.hpp"
#include "quorvel/dat/utils/quote_path.hpp"

namespace quorvel {

namespace {

// Entries are tried in order against the end of the name; no extension here is the ending of
// another, so the order does not change the result. The size, 12, must match the count of entries.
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

// A name with none of the listed endings, such as "README" or one ending in ".jpeg", falls through
// to application/octet-stream.
std::string_view page_content_type(std::string_view name) {
    for (const auto& [extension, type] : content_types)
        if (name.ends_with(extension)) return type;
    return "application/octet-stream";
}

namespace {

// `bytes` tagged so that a browser revalidates them: 304 while the tag it holds still matches.
ApiResponse tagged(std::string_view bytes, std::string_view name, const ApiRequest& request) {
    const std::string tag = entity_tag(bytes);
    // Starts as 200 with no body; the body is filled in only when the bytes are actually sent.
    ApiResponse response{.status = 200, .content_type = std::string(page_content_type(name)), .body = {}, .headers = {}};
    response.headers = {{"ETag", tag}, {"Cache-Control", "no-cache"}};
    // With a matching If-None-Match the answer is 304 without a body, keeping the ETag and
    // Cache-Control headers; a request without that header always gets the full bytes.
    if (!request.if_none_match.empty() && none_match_hits(request.if_none_match, tag)) response.status = 304;
    else response.body = std::string(bytes);
    return response;
}

const PageFile* find_page_file(std::string_view name) {
    const auto files = page_files();
    const auto file = std::ranges::find(files, name, &PageFile::name);
    return file == files.end() ? nullptr : &*file;
}

}  // namespace

ApiResponse page_response(std::string_view name, const ApiRequest& request) {
    const PageFile* file = find_page_file(name);
    if (!file) return ApiResponse::error(404, Error(fmt::format("No page file {}", quote_text(name))));
    return tagged(file->bytes, name, request);
}

ApiResponse index_response(std::span<const ServedInput> inputs, const ApiRequest& request) {
    const PageFile* file = find_page_file("index.html");
    const PageFile* style = find_page_file("style.css");
    if (!file || !style) return ApiResponse::error(404, Error("No page file \"index.html\" or \"style.css\""));
    // The tag is computed from the generated page, not from the stored file, so it follows the
    // page as built with these inputs; the file's name still picks text/html.
    return tagged(first_page(file->bytes, style->bytes, inputs), file->name, request);
}

}  // namespace quorvel
