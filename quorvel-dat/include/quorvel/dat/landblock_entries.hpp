// Which entries hold landblocks, and the info record that completes a landblock's terrain.
#pragma once

#include <optional>

#include "quorvel/dat/error_chain.hpp"
#include "quorvel/dat/records/landblock.hpp"
#include "quorvel/dat/source.hpp"

namespace quorvel {

/// A landblock's terrain record: an id whose low 16 bits are FFFF. Never fails.
bool is_landblock_terrain(const SourceEntry& entry);

/// The info record of the landblock whose terrain record is `terrain`, from the same namespace; none
/// when the landblock has none. Fails when it cannot be read, or with "Failed to decode its info
/// record {id}" caused by the decoder's error.
Result<std::optional<LandblockInfo>> read_landblock_info(const Source& source, const SourceEntry& terrain);

}  // namespace quorvel
