// The namespace labels of the two retail datasets, as DAT files show them and packed archives file them.
#pragma once

#include <optional>
#include <string_view>

#include "quorvel/dat/file_type.hpp"

namespace quorvel {

inline constexpr std::string_view portal_namespace_label = "eor/portal";
inline constexpr std::string_view cell_namespace_label = "eor/cell";

/// "eor/portal" for a retail portal DAT file, "eor/cell" for a cell one; none for any other kind.
constexpr std::optional<std::string_view> dataset_namespace_label(DatKind kind) {
    switch (kind) {
        case DatKind::Portal: return portal_namespace_label;
        case DatKind::Cell: return cell_namespace_label;
        case DatKind::OtherRetail:
        case DatKind::Unrecognized: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace quorvel
