// The name of the file that holds an entry, as unpack writes it and mount shows it.
#pragma once

#include <optional>
#include <string>

#include "quorvel/dat/native_form.hpp"
#include "quorvel/dat/source.hpp"

namespace quorvel {

/// "{ID:08X}.{TYPE:X}" (eight upper-case hexadecimal digits, the type code in hexadecimal, the form
/// qva-pack reads back), or "{ID:08X}.{EXTENSION}" for the entry's file in the `native` format. Never
/// fails.
std::string entry_file_name(const SourceEntry& entry, const std::optional<NativeFormat>& native = std::nullopt);

/// The native format of `entry` as its first bytes decide it (native_format), reading only those
/// bytes, and only of a texture or sound: the name its converted file gets. Fails when they cannot
/// be read.
DatResult<std::optional<NativeFormat>> read_native_format(const Source& source, const SourceEntry& entry);

}  // namespace quorvel
