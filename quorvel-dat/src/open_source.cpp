// The extension and sibling rule that picks the reader for a path.
#include "quorvel/dat/open_source.hpp"

#include <sys/stat.h>

#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "quorvel/dat/utils/path_parts.hpp"
#include "quorvel/dat/utils/quote_path.hpp"

namespace quorvel {

namespace {

enum class InputFormat { Qva, Dat, Other };

// Compares the extension case-insensitively, so "Portal.DAT" counts as Dat. A path without an
// extension is Other.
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
    // A successful stat is enough, so a directory with that name counts too. A path for which
    // with_extension gives nothing is skipped.
    auto candidate = with_extension(path, extension);
    struct stat st {};
    if (!candidate || ::stat(candidate->c_str(), &st) != 0) return std::nullopt;
    return candidate;
}

}  // namespace

// A .qva or .dat path opens directly, and only_id is passed only to the DAT reader. Otherwise the
// .qva sibling is tried before the .dat one: "client_portal" with both siblings opens the .qva.
// The recursion stops because each candidate has a known extension.
Result<Source> open_source(const std::filesystem::path& path, std::optional<std::uint32_t> only_id) {
    if (const auto format = format_of(path); format != InputFormat::Other) {
        auto source = format == InputFormat::Qva ? Source::open_qva(path) : Source::open_dat(path, only_id);
        if (!source) return std::unexpected(Error(source.error()));
        return std::move(*source);
    }
    if (auto candidate = existing_sibling(path, "qva")) return open_source(*candidate, only_id);
    if (auto candidate = existing_sibling(path, "dat")) return open_source(*candidate, only_id);
    return std::unexpected(Error(fmt::format("Could not open provider for {}. Expected .qva or .dat", quote_path(path))));
}

}  // namespace quorvel
