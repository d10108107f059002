// The program's input, opened by the library's rule, and the texts the program shows for its kind.
#include "quorvel/tools/provider.hpp"

#include <fmt/format.h>

#include "quorvel/dat/open_source.hpp"
#include "quorvel/dat/utils/quote_path.hpp"
#include "quorvel/tools/parse_id.hpp"

namespace quorvel {

Result<Provider> Provider::open(const std::filesystem::path& path) {
    auto source = open_source(path);
    if (!source) return std::unexpected(std::move(source.error()));
    return Provider(std::move(*source));
}

Result<std::pair<Provider, std::uint32_t>> Provider::open_for_entry(const std::filesystem::path& path,
                                                                    const std::string& id_text) {
    auto id = parse_id_auto(id_text);
    auto source = open_source(path, id ? std::optional(*id) : std::nullopt);
    if (!source) return std::unexpected(std::move(source.error()));
    if (!id) return std::unexpected(std::move(id.error()));
    return std::pair{Provider(std::move(*source)), *id};
}

Result<std::optional<ResourceNamespace>> Provider::whole_input_namespace(const std::optional<std::string>& label) const {
    auto ns = source_.lookup_namespace(label);
    if (!ns) return std::unexpected(Error(ns.error()));
    if (label && *ns && !source_.holds_namespace(**ns))
        return std::unexpected(Error(fmt::format("Namespace {} not found in the archive", quote_text(*label))));
    return *ns;
}

Result<std::vector<std::optional<ResourceNamespace>>> Provider::export_namespaces(
    const std::optional<std::string>& label) const {
    const auto* reader = source_.qva();
    if (label || !reader) {
        auto ns = whole_input_namespace(label);
        if (!ns) return std::unexpected(std::move(ns.error()));
        return std::vector{*ns};
    }
    std::vector<std::optional<ResourceNamespace>> all;
    for (const auto& span : reader->spans()) all.emplace_back(span.namespace_);
    return all;
}

}  // namespace quorvel
