// The page's style, and the default view's first answers and rows, written into the page, so that a
// browser paints the rows with the HTML instead of after a style sheet, the scripts and two requests.
#include "commands/serve/first_rows.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "commands/serve/bodies.hpp"
#include "quorvel/dat/entry_page.hpp"
#include "quorvel/tools/type_label.hpp"

namespace quorvel {

namespace {

// The rows a full-screen window shows at 1080 pixels; the scripts draw any more a taller one shows when
// they take the table over. Each row more costs its bytes in every first answer.
constexpr std::size_t painted_rows = 40;
// The page's row height (ROW_HEIGHT in entries.js) and the most a scroller spans (MAX_SCROLL_HEIGHT
// in virtual_table.js), so that the scroll bar is already the one the scripts make.
constexpr std::uint64_t row_height = 22;
constexpr std::uint64_t max_scroll_height = 15'000'000;

void append_html(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

// The text dom.js's count() gives: digits grouped by commas.
std::string grouped(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

// A JSON body as the content of a script element: `<` as its JSON escape, so that no text in it can
// end the element, and JSON.parse reads the very value the body holds.
void append_script_data(std::string& out, std::string_view id, std::string_view json) {
    out += fmt::format(R"(<script type="application/json" id="{}">)", id);
    for (const char c : json) {
        if (c == '<') out += "\\u003c";
        else out += c;
    }
    out += "</script>\n";
}

// One row as entries.js's columns and virtual_table.js's draw make it.
void append_row(std::string& out, std::size_t index, const SourceEntry& e) {
    const std::string id = fmt::format("{:08X}", e.id);
    out += fmt::format(R"(<tr data-index="{}" data-testid="entry-row" data-id="{}"><td class="c-id mono">{}</td><td class="c-type">)",
                       index, id, id);
    append_html(out, type_label(e.type));
    out += fmt::format(R"( · {:X}</td><td class="c-num num">{}</td><td class="c-num num">{}</td><td class="c-flags mono">{:08X}</td><td class="c-ns">)",
                       e.type, grouped(e.size), e.namespace_ && e.compressed ? "" : grouped(e.size), e.flags);
    if (e.namespace_) append_html(out, e.namespace_->as_str());
    out += "</td></tr>\n";
}

constexpr std::array<std::string_view, 5> view_markers{"first-data", "first-rows", "view-class", "spacer-height", "status"};
using Fills = std::array<std::string, view_markers.size()>;

// The markers' texts; none when the default view cannot be written, so that the page asks for it.
std::optional<Fills> default_view(std::span<const ServedInput> inputs) {
    if (inputs.empty()) return std::nullopt;
    const ApiResponse listed = inputs_response(inputs);
    auto no_query = QueryParameters::parse("", {});
    if (listed.status != 200 || !no_query) return std::nullopt;
    const Source& source = inputs[0].provider.source();
    const ApiResponse first_page = entries_response(inputs[0].provider, *no_query);
    auto page = entry_page(source, std::nullopt, 0, painted_rows);
    if (first_page.status != 200 || !page) return std::nullopt;

    std::string data;
    append_script_data(data, "first-inputs", listed.body);
    append_script_data(data, "first-entries", first_page.body);
    std::string rows;
    for (std::size_t i = 0; i < page->size(); ++i) append_row(rows, i, (*page)[i]);
    const std::uint64_t total = entry_walk_length(source, std::nullopt);
    return Fills{
        std::move(data),
        std::move(rows),
        source.kind() == SourceKind::Qva ? " archive" : "",
        fmt::format("{}px", std::min(total * row_height, max_scroll_height)),
        total == 1 ? "1 entry" : grouped(total) + " entries",
    };
}

}  // namespace

std::string first_page(std::string_view html, std::string_view style, std::span<const ServedInput> inputs) {
    const std::optional<Fills> fills = default_view(inputs);
    std::string page;
    page.reserve(html.size() + style.size());
    while (true) {
        const auto open = html.find("{{");
        const auto close = html.find("}}", open);
        if (open == std::string_view::npos || close == std::string_view::npos) break;
        page += html.substr(0, open);
        const std::string_view name = html.substr(open + 2, close - open - 2);
        const auto fill = std::ranges::find(view_markers, name);
        if (name == "style") page += style;
        else if (fill == view_markers.end()) page += html.substr(open, close + 2 - open);
        else if (fills) page += (*fills)[static_cast<std::size_t>(fill - view_markers.begin())];
        html.remove_prefix(close + 2);
    }
    page += html;
    return page;
}

}  // namespace quorvel
