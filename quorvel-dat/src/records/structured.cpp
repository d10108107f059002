// The Value forms of decoded records, built by the same walks that stream them as JSON.
#include "quorvel/dat/records/structured.hpp"

#include <fmt/format.h>

#include "value_builder.hpp"

namespace quorvel {

namespace {

template <class... Record>
Value build(const Record&... record) {
    ValueBuilder builder;
    write_structured(builder, record...);
    return builder.take();
}

}  // namespace

Value to_value(const Weenie& weenie) { return build(weenie); }

Value to_value(const WeenieTable& table) { return build(table); }

Value to_value(const CellLandblock& terrain, const std::optional<LandblockInfo>& info) { return build(terrain, info); }

Value to_value(const LandblockInfo& info) { return build(info); }

Value to_value(const SpellTable& table) { return build(table); }

std::string hex_id(std::uint32_t id) { return fmt::format("{:08X}", id); }

}  // namespace quorvel
