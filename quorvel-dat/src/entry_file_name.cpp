// Entry file names.
#include "quorvel/dat/entry_file_name.hpp"

#include <fmt/format.h>

namespace quorvel {

std::string entry_file_name(const SourceEntry& entry, const std::optional<NativeFormat>& native) {
    if (native) return fmt::format("{:08X}.{}", entry.id, native->extension);
    return fmt::format("{:08X}.{:X}", entry.id, entry.type);
}

}  // namespace quorvel
