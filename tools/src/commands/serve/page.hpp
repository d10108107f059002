// The web page's files, compiled into the program, and the responses that serve them.
#pragma once

#include <span>
#include <string_view>

#include "commands/serve/api_response.hpp"
#include "commands/serve/served_input.hpp"

namespace quorvel {

struct PageFile {
    /// The path under the page's folder: "index.html", "app.js".
    std::string_view name;
    std::string_view bytes;
};

/// Every file of the page, by name in ascending order. Defined in the source the build generates.
std::span<const PageFile> page_files();

/// The media type of a page file, from its extension; application/octet-stream for one not known.
std::string_view page_content_type(std::string_view name);

/// The page file `name`, tagged so that a browser revalidates it and gets 304 while it is unchanged;
/// 404 when there is no such file.
ApiResponse page_response(std::string_view name, const ApiRequest& request);

/// GET /: index.html with the style and the default view's first answers and rows in it, tagged as
/// page_response tags a file.
ApiResponse index_response(std::span<const ServedInput> inputs, const ApiRequest& request);

}  // namespace quorvel
