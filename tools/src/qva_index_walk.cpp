// Choosing the namespace of a QVA archive that a command walks.
#include "quorvel/tools/qva_index_walk.hpp"

#include <fmt/format.h>

#include "quorvel/tools/quote_path.hpp"

namespace quorvel {

// With a label, a label that is invalid or matches no span is an error. Without one, several
// namespaces are an error, none gives an empty result that is still a success, and exactly one is
// chosen.
Result<std::optional<NamespaceSpan>> chosen_namespace_span(const QvaReader& reader,
                                                           const std::optional<std::string>& label) {
    const auto& spans = reader.spans();
    if (label) {
        auto ns = ResourceNamespace::create(*label);
        if (!ns) return std::unexpected(Error(ns.error()));
        // The first span with an equal namespace is taken.
        const auto it = std::find_if(spans.begin(), spans.end(), [&](const auto& s) { return s.namespace_ == *ns; });
        if (it == spans.end())
            return std::unexpected(Error(fmt::format("Namespace {} not found in the archive", quote_text(*label))));
        return std::optional<NamespaceSpan>(*it);
    }
    if (spans.size() > 1)
        return std::unexpected(Error(
            DatError::other("QVA v2 archive contains multiple namespaces; explicit namespace lookup is required")));
    if (spans.empty()) return std::optional<NamespaceSpan>{};
    return std::optional<NamespaceSpan>(spans.front());
}

}  // namespace quorvel
