// Entry file names.
#include "quorvel/dat/entry_file_name.hpp"

#include <fmt/format.h>

namespace quorvel {

// Builds the name from the id as eight uppercase hex digits, then either the native extension or
// the raw type code in hex. For example, id 0x1A2B with type 9 and no native format gives
// "00001A2B.9".
std::string entry_file_name(const SourceEntry& entry, const std::optional<NativeFormat>& native) {
    if (native) return fmt::format("{:08X}.{}", entry.id, native->extension);
    return fmt::format("{:08X}.{:X}", entry.id, entry.type);
}

// Only types that may_convert accepts are probed, and only the first native_name_head bytes are
// read. A failed read is passed on, while a head that matches no native form yields nullopt.
DatResult<std::optional<NativeFormat>> read_native_format(const Source& source, const SourceEntry& entry) {
    if (!may_convert(entry.type)) return std::nullopt;
    auto head = source.read_head(entry, native_name_head);
    if (!head) return std::unexpected(std::move(head.error()));
    return native_format(entry.type, *head);
}

}  // namespace quorvel
