// Fixed-size records decoded in one step: one bounds check per record, each field taken from that span
// at the offset its table gives, and a short input reported on the field where it ends.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "quorvel/common/byte_cursor.hpp"

namespace quorvel {

struct RecordField {
    std::string_view name;
    std::size_t width = 0;
};

/// The fields of a fixed-size record in stored order, without gaps.
template <std::size_t N>
class FixedLayout {
public:
    consteval FixedLayout(std::string_view record, const std::array<RecordField, N>& fields)
        : record_(record), fields_(fields) {
        for (const auto& field : fields_) size_ += field.width;
    }

    /// The record's stored length.
    constexpr std::size_t size() const { return size_; }

    /// Where `field` starts; naming a field the table lacks does not compile.
    consteval std::size_t offset(std::string_view field) const {
        std::size_t at = 0;
        for (const auto& f : fields_) {
            if (f.name == field) return at;
            at += f.width;
        }
        throw "no such field";
    }

    /// The record's bytes at the cursor, consumed. Fails with end of data, framed "While parsing
    /// field '<field>' in <record>" for the field a field-by-field read would stop at, and leaves the
    /// cursor where it was.
    RecordResult<std::span<const std::uint8_t>> take(ByteCursor& cursor) const {
        if (cursor.remaining() >= size_) return cursor.take(size_);
        std::size_t at = 0;
        for (const auto& field : fields_) {
            if (field.width > cursor.remaining() - at) {
                RecordError error = RecordError::end_of_data(cursor.position() + at);
                error.add_frame(field.name, record_);
                return std::unexpected(std::move(error));
            }
            at += field.width;
        }
        return cursor.take(size_);  // unreachable: the fields add up to size_
    }

private:
    std::string_view record_;
    std::array<RecordField, N> fields_;
    std::size_t size_ = 0;
};

}  // namespace quorvel
