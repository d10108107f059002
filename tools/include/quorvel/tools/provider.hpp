// The program's input: a DAT file or a QVA archive, chosen by the path's extension, opened as a Source.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvel/dat/record_walks.hpp"
#include "quorvel/dat/source.hpp"
#include "quorvel/tools/error.hpp"

namespace quorvel {

class Provider {
public:
    /// Opens a ".dat" or ".qva" path (any letter case) with its reader; for another extension, the
    /// ".qva" sibling if it exists, else the ".dat" one. Fails with the reader's error, or with
    /// "Could not open provider for ..." when no candidate exists.
    static Result<Provider> open(const std::filesystem::path& path);

    const Source& source() const { return source_; }

    /// The entry's complete, decompressed bytes. A DAT input ignores the namespace entirely.
    /// Fails with NotFound, InvalidNamespace, the several-namespaces error or a read error.
    DatResult<std::vector<std::uint8_t>> get_file_in_namespace(const std::optional<std::string>& namespace_label,
                                                                std::uint32_t file_id) const {
        return source_.read_file(namespace_label, file_id);
    }

    /// The library's whole_input_namespace, for the commands over a whole input.
    Result<std::optional<ResourceNamespace>> whole_input_namespace(const std::optional<std::string>& label) const {
        return quorvel::whole_input_namespace(source_, label);
    }

    /// Distinct ids of a DAT file; the header's entry count of an archive.
    std::uint64_t file_count() const { return source_.entry_count(); }

    /// The input of a command that reads the one entry `id_text` names: the id, parsed as ids are, and
    /// the input opened as `open` does, but a DAT file's directory keeping only that entry. An
    /// unreadable input is reported before a malformed id.
    static Result<std::pair<Provider, std::uint32_t>> open_for_entry(const std::filesystem::path& path,
                                                                     const std::string& id_text);

private:
    explicit Provider(Source source) : source_(std::move(source)) {}

    Source source_;
};

}  // namespace quorvel
