// The page as first sent: index.html holding what the default view draws first.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "commands/serve/served_input.hpp"

namespace quorvel {

/// `html` with its markers filled: {{style}} with `style`, and the others for the default view (input
/// 0's listing from its start, no filter): {{first-data}} becomes the bodies of GET /api/inputs and of
/// that listing's first page, each in a script element of JSON; {{first-rows}} the table rows the page
/// draws for its first entries; {{view-class}}, {{spacer-height}} and {{status}} the view's class,
/// scroll height and count. When there is no input, or either body is an error, those become empty
/// and the page asks for what it needs. Other text, other markers too, is copied as it is. Cannot fail.
std::string first_page(std::string_view html, std::string_view style, std::span<const ServedInput> inputs);

}  // namespace quorvel
