// The forms in which messages show paths: quoted, safe to print whatever bytes the path holds, and bare.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel {

/// The text between double quotes with `\` and `"` escaped by a backslash; NUL, tab, CR and LF as
/// \0 \t \r \n; characters that are not printable or that combine with the one before as \u{hex};
/// bytes that are not valid UTF-8 as \xNN. Never fails.
std::string quote_text(std::string_view bytes);

/// `quote_text` of the path's bytes as the operating system holds them.
std::string quote_path(const std::filesystem::path& path);

/// The path's bytes as the operating system holds them, unquoted, with bytes that are not valid UTF-8
/// replaced as `decode_utf8_lossy` does: for the messages whose fixed format shows a path bare.
/// Never fails.
std::string display_path(const std::filesystem::path& path);

}  // namespace quorvel
