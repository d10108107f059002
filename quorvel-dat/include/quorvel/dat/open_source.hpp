// Opening an input by its name: a DAT file or a QVA archive, chosen by the extension or a sibling.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "quorvel/dat/error_chain.hpp"
#include "quorvel/dat/source.hpp"

namespace quorvel {

/// Opens a ".dat" or ".qva" path (any letter case) with its reader; for another extension, or none,
/// the ".qva" sibling if it exists (as any kind of file), else the ".dat" one. Fails with the reader's
/// error, or with "Could not open provider for {path}. Expected .qva or .dat" when no candidate exists.
/// A DAT file opened with `only_id` keeps only that entry (see DatDatabase::open); an archive
/// ignores it, as its lookups read no more than they need anyway.
Result<Source> open_source(const std::filesystem::path& path, std::optional<std::uint32_t> only_id = std::nullopt);

}  // namespace quorvel
