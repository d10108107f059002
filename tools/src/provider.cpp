// The program's input, opened by the library's rule.
#include "quorvel/tools/provider.hpp"

#include "quorvel/dat/open_source.hpp"
#include "quorvel/tools/parse_id.hpp"

namespace quorvel {

// Errors from open_source are passed on unchanged.
Result<Provider> Provider::open(const std::filesystem::path& path) {
    auto source = open_source(path);
    if (!source) return std::unexpected(std::move(source.error()));
    return Provider(std::move(*source));
}

// The id is parsed first so that a valid one can guide open_source. The source's error is still
// reported before the id's, so a bad path shows even when the id is bad too.
Result<std::pair<Provider, std::uint32_t>> Provider::open_for_entry(const std::filesystem::path& path,
                                                                    const std::string& id_text) {
    auto id = parse_id_auto(id_text);
    auto source = open_source(path, id ? std::optional(*id) : std::nullopt);
    if (!source) return std::unexpected(std::move(source.error()));
    if (!id) return std::unexpected(std::move(id.error()));
    return std::pair{Provider(std::move(*source)), *id};
}

}  // namespace quorvel
