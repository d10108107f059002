// Decoding of one DAT directory entry.
#include "quorvel/dat/dat_file_entry.hpp"

namespace quorvel {

RecordResult<DatFileEntry> DatFileEntry::read(ByteCursor& cursor) {
    auto bytes = dat_file_entry_layout.take(cursor);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return decode(bytes->first<size_on_disk>());
}

}  // namespace quorvel
