// Opening an input by its extension, and the texts the program shows for its kind.
#include "quorvel/tools/provider.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include "quorvel/dat/file_type.hpp"
#include "quorvel/tools/dataset_labels.hpp"
#include "quorvel/tools/path_parts.hpp"
#include "quorvel/tools/quote_path.hpp"

namespace quorvel {

namespace {

enum class InputFormat { Qva, Dat, Other };

InputFormat format_of(const std::filesystem::path& path) {
    const auto extension = split_file_name(path).extension;
    if (!extension) return InputFormat::Other;
    const std::string lower = to_ascii_lower(*extension);
    if (lower == "qva") return InputFormat::Qva;
    if (lower == "dat") return InputFormat::Dat;
    return InputFormat::Other;
}

// Whether the sibling with this extension exists, as whatever kind of file.
std::optional<std::filesystem::path> existing_sibling(const std::filesystem::path& path, std::string_view extension) {
    auto candidate = with_extension(path, extension);
    struct stat st {};
    if (!candidate || ::stat(candidate->c_str(), &st) != 0) return std::nullopt;
    return candidate;
}

}  // namespace

Result<Provider> Provider::open(const std::filesystem::path& path) {
    if (const auto format = format_of(path); format != InputFormat::Other) {
        auto source = format == InputFormat::Qva ? Source::open_qva(path) : Source::open_dat(path);
        if (!source) return std::unexpected(Error(source.error()));
        return Provider(std::move(*source));
    }
    if (auto candidate = existing_sibling(path, "qva")) return open(*candidate);
    if (auto candidate = existing_sibling(path, "dat")) return open(*candidate);
    return std::unexpected(Error(fmt::format("Could not open provider for {}. Expected .qva or .dat", quote_path(path))));
}

Result<std::optional<ResourceNamespace>> Provider::whole_input_namespace(const std::optional<std::string>& label) const {
    auto ns = source_.lookup_namespace(label);
    if (!ns) return std::unexpected(Error(ns.error()));
    if (label && *ns && !source_.holds_namespace(**ns))
        return std::unexpected(Error(fmt::format("Namespace {} not found in the archive", quote_text(*label))));
    return *ns;
}

std::string_view Provider::kind_label() const { return source_.kind() == SourceKind::Dat ? "DAT" : "QVA"; }

std::optional<std::string_view> Provider::dat_namespace_label() const {
    const auto* database = source_.dat();
    if (!database) return std::nullopt;
    switch (database->kind()) {
        case DatKind::Portal: return portal_namespace_label;
        case DatKind::Cell: return cell_namespace_label;
        case DatKind::OtherRetail:
        case DatKind::Unrecognized: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace quorvel
