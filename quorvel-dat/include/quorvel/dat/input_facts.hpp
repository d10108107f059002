// The facts of an input itself, apart from its entries: what meta shows for a DAT file or a QVA archive.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quorvel/dat/archive/qva_reader.hpp"
#include "quorvel/dat/error.hpp"
#include "quorvel/dat/resource_namespace.hpp"
#include "quorvel/dat/source.hpp"
#include "quorvel/dat/value.hpp"

namespace quorvel {

/// A DAT file's header facts.
struct DatFacts {
    std::uint32_t magic = 0;
    std::uint32_t block_size = 0;
    std::uint32_t dataset = 0;
    /// "eor/portal" or "eor/cell" for a retail portal or cell file; none otherwise.
    std::optional<std::string_view> namespace_label;

    bool operator==(const DatFacts&) const = default;
};

/// How many index records state each namespace, in ascending namespace order.
using NamespaceCounts = std::vector<std::pair<ResourceNamespace, std::uint64_t>>;

/// A QVA archive's header facts and what its index records state.
struct QvaFacts {
    std::uint32_t version = 0;
    std::uint64_t index_offset = 0;
    std::uint32_t metadata_size = 0;
    /// None for version 2, which cannot hold dictionaries.
    std::optional<QvaDictionaryTotals> dictionaries;
    /// Counted from every index record, not from the namespace metadata; the one fact read beyond
    /// the header, so it alone may have failed (Io, or InvalidNamespace for a record stating no label).
    DatResult<NamespaceCounts> namespaces;
};

struct InputFacts {
    /// "DAT" or "QVA".
    std::string_view kind;
    /// Distinct ids of a DAT file; the header's entry count of an archive.
    std::uint64_t file_count = 0;
    std::variant<DatFacts, QvaFacts> format;
};

/// "DAT" or "QVA". Never fails.
std::string_view kind_label(SourceKind kind);

/// The facts of `source`; for an archive this walks the whole index once. Never fails: a failure of
/// that walk is held in QvaFacts::namespaces.
InputFacts input_facts(const Source& source);

/// The facts as meta --json shows them: kind, fileCount, then magic, blockSize, dataset and namespace
/// (null when unknown), or version, indexOffset, metadataSize, dictionaries (version 3 only) and
/// namespaces as {namespace, entryCount}. Fails with the error held in QvaFacts::namespaces.
DatResult<Value> to_value(const InputFacts& facts);

}  // namespace quorvel
