// GET /api/inputs/N/entries: one page of the listing, as "list --json" writes its objects.
#include <array>

#include <fmt/format.h>

#include "commands/list/entry_json_lines.hpp"
#include "commands/serve/bodies.hpp"
#include "commands/unpack/entry_selection.hpp"
#include "quorvel/dat/entry_page.hpp"
#include "quorvel/dat/utils/quote_path.hpp"

namespace quorvel {

namespace {

// The page size used when the request gives no limit.
constexpr std::uint32_t default_limit = 100;
// The bound passed to number() for limit, which keeps any one page, and so any one response body,
// within this many entries.
constexpr std::uint32_t max_limit = 10'000;

// Each comma-separated piece of `name`'s value through `parse`, into `into`.
template <class Parse, class T>
Result<> parse_list(const QueryParameters& query, std::string_view name, Parse&& parse, std::vector<T>& into) {
    // An absent parameter adds nothing and succeeds, so no "type" parameter leaves the types list
    // empty and every type is kept.
    const auto text = query.get(name);
    if (!text) return {};
    std::string_view rest = *text;
    // Splitting goes on until no comma is left. An empty piece, as in "a,,b" or a trailing comma,
    // still goes through parse, so parse alone decides whether it is valid.
    while (true) {
        const auto comma = rest.find(',');
        const auto piece = rest.substr(0, comma);
        auto parsed = parse(piece);
        // The error gains context naming the parameter and the quoted piece, such as Invalid type
        // "zz", so the 400 says which piece failed.
        if (!parsed) return std::unexpected(std::move(parsed.error()).context(fmt::format("Invalid {} {}", name, quote_text(piece))));
        into.push_back(*parsed);
        if (comma == std::string_view::npos) return {};
        rest.remove_prefix(comma + 1);
    }
}

// The page's entries and how many the filters keep: a walk over every entry, counting.
DatResult<std::uint64_t> filtered_page(const Source& source, const std::optional<ResourceNamespace>& ns,
                                       const EntrySelection& selection, std::uint64_t offset, std::size_t limit,
                                       std::vector<SourceEntry>& page) {
    // kept counts every entry the selection keeps, including those before the offset and after the
    // page is full, because it becomes the total. The walk therefore reads every entry whatever
    // the offset.
    std::uint64_t kept = 0;
    auto walked = source.for_each_entry(
        [&](const SourceEntry& entry) -> DatResult<void> {
            if (!selection.selects(entry)) return {};
            // With offset 100 and limit 50, kept entries 100 to 149 go into the page; those from
            // 150 on are only counted.
            if (kept >= offset && page.size() < limit) page.push_back(entry);
            ++kept;
            return {};
        },
        {.namespace_ = ns});
    // A failed read stops the walk, and the caller answers it with 422.
    if (!walked) return std::unexpected(std::move(walked.error()));
    return kept;
}

}  // namespace

ApiResponse entries_response(const Provider& provider, const QueryParameters& query) {
    auto offset = query.number("offset", 0, std::numeric_limits<std::uint32_t>::max());
    if (!offset) return ApiResponse::error(400, offset.error());
    auto limit = query.number("limit", default_limit, max_limit);
    if (!limit) return ApiResponse::error(400, limit.error());
    EntrySelection selection;
    // Both filters fill one selection. Either list being non-empty switches the listing to the
    // counting walk below.
    if (auto parsed = parse_list(query, "type", parse_type_code, selection.types); !parsed)
        return ApiResponse::error(400, parsed.error());
    if (auto parsed = parse_list(query, "ids", parse_id_range, selection.ids); !parsed)
        return ApiResponse::error(400, parsed.error());

    const Source& source = provider.source();
    std::optional<ResourceNamespace> ns;
    // A DAT file ignores the label, as the commands do.
    if (const auto label = query.get("namespace")) {
        auto found = source.lookup_namespace(std::string(*label));
        if (!found) return ApiResponse::error(400, Error(found.error()));
        // found is empty when the source ignores the label, so holds_namespace is only asked when
        // there is a namespace. A well-formed label the archive does not hold is 404, not 400.
        if (*found && !source.holds_namespace(**found))
            return ApiResponse::error(404, Error(fmt::format("No namespace {} in the archive", quote_text(*label))));
        ns = *found;
    }

    std::vector<SourceEntry> page;
    std::uint64_t total = 0;
    // With no filter, entry_walk_length and entry_page give the total and the page without a walk
    // over every entry.
    if (selection.types.empty() && selection.ids.empty()) {
        total = entry_walk_length(source, ns);
        auto read = entry_page(source, ns, *offset, *limit);
        if (!read) return ApiResponse::error(422, Error(read.error()));
        page = std::move(*read);
    } else {
        auto kept = filtered_page(source, ns, selection, *offset, *limit, page);
        if (!kept) return ApiResponse::error(422, Error(kept.error()));
        total = *kept;
    }

    // The offset is echoed as it was asked, even past the total; in that case "entries" is simply
    // empty.
    std::string body = fmt::format(R"({{"total":{},"offset":{},"entries":[)", total, *offset);
    EntryJsonLines lines;
    // One fixed buffer of max_line, the most one listing line takes, is reused for every row.
    std::array<char, EntryJsonLines::max_line> line;
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (i > 0) body += ',';
        // The listing's line without its line feed.
        const char* const end = lines.write(line.data(), page[i]);
        // write returns the end just past the line feed it writes, so end - 1 drops the line feed
        // and the objects can be joined by commas into one array.
        body.append(line.data(), static_cast<std::size_t>(end - 1 - line.data()));
    }
    body += "]}\n";
    return ApiResponse::json(std::move(body));
}

}  // namespace quorvel
