// Realistic loose files: terrain and info records of a made-up world, and object templates.
#include "quorvel/test_support/packing_corpus.hpp"

#include <array>
#include <cmath>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "quorvel/test_support/landblock_builder.hpp"
#include "quorvel/test_support/rng.hpp"
#include "quorvel/test_support/weenie_builder.hpp"
#include "quorvel/test_support/world_terrain.hpp"

namespace quorvel::test {

namespace {

// The info record shares the terrain's landblock prefix, with 0xFFFE in place of the terrain's
// 0xFFFF.
LandblockInfo info_record(std::uint32_t x, std::uint32_t y, const CellLandblock& terrain, Rng& rng) {
    LandblockInfo info;
    info.id = (x << 24) | (y << 16) | 0xFFFE;
    // Busier land near the middle heights; the sea and the peaks stay nearly empty.
    const int middle = terrain.height[40];
    const std::uint32_t most = middle < 20 || middle > 200 ? 3 : 25;
    const std::uint32_t objects = rng.below(most);
    // Each 16-by-16 block of landblocks gets a group of 8 model ids, repeating after 40 groups: x
    // = 17, y = 3 gives (16 + 0) % 40 * 8 = 128, so 0x02000080 to 0x02000087.
    const std::uint32_t region_models = 0x02000000 + ((x / 16) * 16 + (y / 16)) % 40 * 8;
    for (std::uint32_t k = 0; k < objects; ++k) {
        const float angle = rng.unit() * 6.2831853f;
        const float px = rng.unit() * 192.0f, py = rng.unit() * 192.0f;
        // px / 24 and py / 24 are 0 to 7, since positions stay below 192, picking the vertex row
        // and column of the 9-wide grid for the height the object stands on.
        const std::size_t vertex = static_cast<std::size_t>(px / 24) * 9 + static_cast<std::size_t>(py / 24);
        // One object in four uses one of 320 shared models, the rest the region's group.
        const std::uint32_t model = rng.below(4) == 0 ? 0x02000000 + rng.below(320) : region_models + rng.below(8);
        info.objects.push_back(Stab{.id = model,
                                    .frame = {.origin = {px, py, terrain.height[vertex] * 2.0f + rng.unit()},
                                              .orientation = {std::cos(angle / 2), 0, 0, std::sin(angle / 2)}}});
    }
    // One landblock in six gets a building; num_cells is set first because each portal's
    // other_cell_id is drawn from 0x100 to 0x100 + num_cells - 1.
    if (rng.below(6) == 0) {
        info.num_cells = 1 + rng.below(12);
        BuildInfo building;
        building.model_id = 0x01000000 + rng.below(60);
        building.frame = {.origin = {rng.unit() * 192.0f, rng.unit() * 192.0f, 40.0f}, .orientation = {1, 0, 0, 0}};
        building.num_leaves = rng.below(4);
        for (std::uint32_t p = 0, n = 1 + rng.below(3); p < n; ++p)
            building.portals.push_back(PortalInternal{.flags = static_cast<std::uint16_t>(rng.below(4)),
                                                      .other_cell_id = static_cast<std::uint16_t>(0x100 + rng.below(info.num_cells)),
                                                      .other_portal_id = static_cast<std::uint16_t>(rng.below(4)),
                                                      .stab_list = {static_cast<std::uint16_t>(0x100 + p)}});
        info.buildings.push_back(std::move(building));
    }
    return info;
}

constexpr std::array syllables{"ar", "bel", "cor", "dra", "en", "fal", "gor", "hul", "is", "jor", "kel", "lun",
                               "mor", "nar", "ol", "pra", "quin", "ros", "sul", "tor", "ul", "val", "wyn", "zor"};
constexpr std::array kinds{"Guard", "Wolf", "Sword", "Robe", "Potion", "Scroll", "Merchant", "Drudge", "Shield", "Ring"};

// Two or three syllables; every syllable starts with a lowercase letter, so shifting from 'a' to
// 'A' capitalises the first, e.g. "bel" + "ros" gives "Belros Wolf".
std::string name_of(Rng& rng) {
    std::string name;
    for (std::uint32_t s = 0, n = 2 + rng.below(2); s < n; ++s) name += syllables[rng.below(syllables.size())];
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return fmt::format("{} {}", name, kinds[rng.below(kinds.size())]);
}

}  // namespace

std::vector<LooseFile> cell_corpus(std::uint32_t side) {
    std::vector<LooseFile> files;
    // A fixed seed and one Rng drawn in x-then-y order: changing the loop order or any draw
    // changes every later record.
    Rng rng(0xCE11);
    for (std::uint32_t x = 0; x < side; ++x)
        for (std::uint32_t y = 0; y < side; ++y) {
            CellLandblock terrain = world_cell_landblock(x, y);
            const LandblockInfo info = info_record(x, y, terrain, rng);
            // has_objects is set from the info record before the terrain is written, so the two
            // files agree.
            terrain.has_objects = info.objects.empty() ? 0 : 1;
            files.push_back({terrain.id, 0xFE, cell_landblock_bytes(terrain)});
            files.push_back({info.id, 0xFF, landblock_info_bytes(info)});
        }
    return files;
}

std::vector<LooseFile> template_corpus(std::uint32_t count) {
    std::vector<LooseFile> files;
    Rng rng(0x7E3);
    for (std::uint32_t k = 0; k < count; ++k) {
        // Class ids rise strictly: k = 0 takes 1000 to 1002, k = 1 takes 1003 to 1005, so no two
        // templates share one.
        const std::uint32_t class_id = 1000 + k * 3 + rng.below(3);
        WeenieBuilder w(class_id, 1 + rng.below(40));
        // Every template gets string 1 as its name; the int loop below keeps number n with chance
        // 3 in n + 2, so int 5 is always present and int 100 about one time in seven.
        w.string_property(1, name_of(rng));
        // Each property is present with its own likelihood, so templates share some but not all.
        for (std::uint32_t number = 1; number <= 20; ++number)
            if (rng.below(number + 2) < 3) w.int_property(number * 5, static_cast<std::int32_t>(rng.below(number * 40 + 10)));
        // Each float is present one time in three, a value from 0.00 to 10.00 in steps of 0.01.
        for (std::uint32_t number = 1; number <= 6; ++number)
            if (rng.below(3) == 0) w.float_property(number, std::round(rng.unit() * 1000.0) / 100.0);
        for (std::uint32_t number = 1; number <= 4; ++number)
            if (rng.below(2) == 0) w.bool_property(number, 1);
        if (rng.below(3) == 0) w.string_property(16, fmt::format("A {} of {}.", kinds[rng.below(kinds.size())], name_of(rng)));
        // Data id 1 is always set and never zero, so it is never removed on decoding; data id 8,
        // the icon, comes half the time.
        w.data_id_property(1, 0x02000000 + rng.below(4000));
        if (rng.below(2) == 0) w.data_id_property(8, 0x06000000 + rng.below(9000));
        files.push_back({0x0E100000 + k, 0x0E, w.bytes()});
    }
    return files;
}

// Stops at the first failure, leaving the files already written in place.
bool write_loose_files(const std::filesystem::path& dir, const std::vector<LooseFile>& files) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return false;
    for (const auto& file : files) {
        // The id becomes 8 uppercase hex digits and the type is unpadded: id 0x0E100005, type 0x0E
        // gives "0E100005.E".
        std::ofstream out(dir / fmt::format("{:08X}.{:X}", file.id, file.type), std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
        // The stream's state covers both a failed open and a failed write.
        if (!out) return false;
    }
    return true;
}

}  // namespace quorvel::test
