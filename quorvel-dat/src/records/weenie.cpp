// Decoding of weenie records and weenie table files.
#include "quorvel/dat/records/weenie.hpp"

#include "quorvel/common/record_reader.hpp"
#include "quorvel/dat/utils/text.hpp"

namespace quorvel {
namespace {

// Weenie fields carry no context frames: a failure reads as the bare cause.
constexpr std::string_view no_frame;

// Adapts read_pstring to the one-argument form that RecordReader::read takes, fixing its second
// argument at 2.
RecordResult<std::string> read_string_value(ByteCursor& cursor) { return read_pstring(cursor, 2); }

/// One section: a u16 count, then (u32 number, value) pairs handed to `apply` in file order.
template <class ReadValue, class Apply>
void read_section(RecordReader& r, ReadValue read_value, Apply apply) {
    const std::uint16_t count = r.u16(no_frame);
    // The loop stops at the first failed read, so a short section ends the walk without further
    // reads.
    for (std::uint32_t i = 0; i < count && r.ok(); ++i) {
        const std::uint32_t number = r.u32(no_frame);
        auto value = read_value(r);
        // A failure in either the number or the value stops here, before apply, so the properties
        // only ever receive whole pairs.
        if (!r.ok()) break;
        apply(number, std::move(value));
    }
}

}  // namespace

// After the three header words come seven property sections: int, int64, bool, float, string, data
// id, then instance id. The calls must keep this order, since each section starts where the
// previous one ended and a swap would misread every section after it.
RecordResult<Weenie> Weenie::read(ByteCursor& cursor) {
    RecordReader r(cursor, "Weenie");
    Weenie w;
    w.class_id = r.u32(no_frame);
    w.weenie_type = r.u32(no_frame);
    r.u32(no_frame);  // not interpreted, but must be present

    auto& p = w.properties;
    read_section(
        r, [](RecordReader& rr) { return rr.i32(no_frame); },
        [&](std::uint32_t n, std::int32_t v) { p.apply_raw_int(n, v); });
    read_section(
        r, [](RecordReader& rr) { return rr.i64(no_frame); },
        [&](std::uint32_t n, std::int64_t v) { p.apply_raw_int64(n, v); });
    // A bool is stored as one byte, and any nonzero byte counts as true.
    read_section(
        r, [](RecordReader& rr) { return rr.u8(no_frame) != 0; },
        [&](std::uint32_t n, bool v) { p.apply_raw_bool(n, v); });
    read_section(
        r, [](RecordReader& rr) { return rr.f64(no_frame); },
        [&](std::uint32_t n, double v) { p.apply_raw_float(n, v); });
    read_section(
        r,
        [](RecordReader& rr) {
            // Each string value is padded to a 4-byte boundary before the next number, so the
            // alignment belongs to the value reader rather than the section loop.
            auto text = rr.read(no_frame, read_string_value);
            rr.align(no_frame, 4);
            return text;
        },
        [&](std::uint32_t n, std::string v) { p.apply_raw_string(n, std::move(v)); });
    read_section(
        r, [](RecordReader& rr) { return rr.u32(no_frame); },
        [&](std::uint32_t n, std::uint32_t v) { p.apply_raw_did(n, v); });
    read_section(
        r, [](RecordReader& rr) { return rr.u32(no_frame); },
        [&](std::uint32_t n, std::uint32_t v) { p.apply_raw_iid(n, v); });
    return r.finish(std::move(w));
}

// consumed is set whether or not decoding succeeded, so a caller can see where a failure stopped.
// Bytes left after the weenie are not checked.
DatResult<Weenie> Weenie::unpack(std::span<const std::uint8_t> bytes, std::size_t* consumed) {
    ByteCursor cursor(bytes);
    auto weenie = read(cursor);
    if (consumed) *consumed = cursor.position();
    return weenie;
}

std::optional<std::string_view> Weenie::name() const { return properties.get(property_string_name); }

std::optional<std::uint32_t> Weenie::icon_id() const { return properties.get(property_data_id_icon); }

// Layout: table id, a u16 count, an uninterpreted u16, then count pairs of (u32 key, weenie). A
// later weenie under a repeated key replaces the earlier one.
DatResult<WeenieTable> WeenieTable::unpack(std::span<const std::uint8_t> bytes, std::size_t* consumed) {
    ByteCursor cursor(bytes);
    RecordReader r(cursor, "WeenieTable");
    WeenieTable table;
    table.table_id = r.u32(no_frame);
    const std::uint16_t count = r.u16(no_frame);
    r.u16(no_frame);  // not interpreted, but must be present
    for (std::uint32_t i = 0; i < count && r.ok(); ++i) {
        const std::uint32_t key = r.u32(no_frame);
        auto weenie = r.read(no_frame, &Weenie::read);
        if (r.ok()) table.weenies.insert_or_assign(key, std::move(weenie));
    }
    // This is set before finish, so the position is reported even when an entry failed partway.
    if (consumed) *consumed = cursor.position();
    return r.finish(std::move(table));
}

}  // namespace quorvel
