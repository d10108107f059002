// The "map" subcommand: the terrain records drawn as one PNG image.
#include <algorithm>
#include <cstdio>
#include <ranges>

#include <fmt/format.h>

#include "quorvel/dat/landblock.hpp"
#include "quorvel/tools/commands.hpp"
#include "quorvel/tools/json_string.hpp"
#include "quorvel/tools/map_canvas.hpp"
#include "quorvel/tools/parse_id.hpp"
#include "quorvel/tools/png_writer.hpp"
#include "quorvel/tools/provider.hpp"
#include "quorvel/tools/qva_index_walk.hpp"
#include "quorvel/tools/quote_path.hpp"

namespace quorvel {

namespace {

// A record counts as terrain when the low 16 bits of its id equal this value; the two high bytes
// then give its landblock column and row.
constexpr std::uint32_t terrain_low = 0xFFFF;

// A terrain record of the input; `entry` locates it in an archive.
struct TerrainRecord {
    std::uint32_t id = 0;
    // Set only for archive records, which are read back through their entry; a DAT record leaves
    // it empty and is read by its id.
    std::optional<QvaEntry> entry;
};

// The terrain records by ascending id: of the DAT file, or of the chosen namespace of the archive.
Result<std::vector<TerrainRecord>> terrain_records(const Provider& provider, const std::optional<std::string>& label) {
    std::vector<TerrainRecord> records;
    if (const auto* database = provider.dat()) {
        // Every directory entry is tested, and only ids with all low 16 bits set are kept, with no
        // entry to carry.
        for (const auto& [id, entry] : database->entries())
            if ((id & 0xFFFF) == terrain_low) records.push_back({id, std::nullopt});
        // The DAT list is sorted by id before it is returned.
        std::ranges::sort(records, {}, &TerrainRecord::id);
        return records;
    }
    auto span = chosen_namespace_span(*provider.qva(), label);
    if (!span) return std::unexpected(std::move(span.error()));
    // An empty span result returns the empty list; run_map then fails with "No terrain records to
    // draw" unless --region was given.
    if (!*span) return records;
    // Only the entries of the chosen span are walked; each terrain entry is kept whole so
    // read_terrain can pass it to read_entry_data.
    auto walked = for_each_span_entry(*provider.qva(), **span, [&](const QvaEntry& entry) -> DatResult<void> {
        if ((entry.file_id & 0xFFFF) == terrain_low) records.push_back({entry.file_id, entry});
        return {};
    });
    if (!walked) return std::unexpected(Error(walked.error()));
    return records;
}

Result<CellLandblock> read_terrain(const Provider& provider, const TerrainRecord& record) {
    // The stored entry decides where the bytes come from: present means the archive, absent means
    // the DAT file by id.
    auto bytes = record.entry ? provider.qva()->read_entry_data(*record.entry) : provider.dat()->get_file(record.id);
    if (!bytes) return std::unexpected(Error(bytes.error()));
    auto terrain = CellLandblock::unpack(*bytes);
    if (!terrain) return std::unexpected(Error(terrain.error()));
    return std::move(*terrain);
}

// "X0,Y0,X1,Y1", each typed like an id, from 0 to 255, the first corner south-west of the second.
Result<MapRegion> parse_region(std::string_view text) {
    const auto invalid = [&] {
        return fmt::format("Invalid region {}: expected X0,Y0,X1,Y1 with X0 <= X1 and Y0 <= Y1, each from 0 to 255",
                           quote_text(text));
    };
    std::vector<std::uint32_t> numbers;
    // Each comma-separated piece is parsed on its own, and a bad piece fails at once with its
    // parse error wrapped in the region message.
    for (const auto piece : std::views::split(text, ',')) {
        auto number = parse_id_auto(std::string_view(piece.begin(), piece.end()));
        if (!number) return std::unexpected(std::move(number.error()).context(invalid()));
        numbers.push_back(*number);
    }
    // Exactly four numbers, none above 255, and the first corner not east or north of the second;
    // "5,0,3,0", for example, fails because X0 > X1. The range test comes first, so the byte casts
    // below lose nothing.
    if (numbers.size() != 4 || std::ranges::any_of(numbers, [](std::uint32_t n) { return n > 0xFF; }) ||
        numbers[0] > numbers[2] || numbers[1] > numbers[3])
        return std::unexpected(Error(invalid()));
    return MapRegion{static_cast<std::uint8_t>(numbers[0]), static_cast<std::uint8_t>(numbers[1]),
                     static_cast<std::uint8_t>(numbers[2]), static_cast<std::uint8_t>(numbers[3])};
}

std::optional<MapRegion> bounding_box(const std::vector<TerrainRecord>& records) {
    if (records.empty()) return std::nullopt;
    // The box starts inverted, minima at 255 and maxima at 0, so the first record sets all four
    // corners; ids 1203FFFF and 1005FFFF give x from 0x10 to 0x12 and y from 3 to 5.
    MapRegion box{0xFF, 0xFF, 0, 0};
    for (const auto& record : records) {
        const auto x = static_cast<std::uint8_t>(landblock_x(record.id));
        const auto y = static_cast<std::uint8_t>(landblock_y(record.id));
        box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
    }
    return box;
}

}  // namespace

Result<> run_map(const MapCommand& command, Output& out) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));
    std::optional<MapRegion> region;
    if (command.region) {
        auto parsed = parse_region(*command.region);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        region = *parsed;
    }
    auto records = terrain_records(*provider, command.namespace_label);
    if (!records) return std::unexpected(std::move(records.error()));
    // Only without --region does the drawing shrink to the records present; a given region is kept
    // even if it holds none.
    if (!region) region = bounding_box(*records);
    // Reached only with no --region and no terrain records, since bounding_box returns nothing
    // only for an empty list.
    if (!region) return std::unexpected(Error("No terrain records to draw"));

    const std::filesystem::path output = command.output.value_or("map.png");
    // Checked before drawing, so that a name JSON cannot carry fails before anything is written.
    std::string json_file;
    // The output path is quoted into json_file now, and that text is placed unchanged into the
    // final line.
    if (command.json) {
        if (auto quoted = append_json_string(json_file, output.native()); !quoted)
            return std::unexpected(Error(quoted.error()).context("Cannot print the output path as JSON"));
    }

    // The field is sized from the region alone, so landblocks missing inside it stay uncovered.
    HeightField field(*region);
    std::uint32_t damaged = 0;
    for (const auto& record : *records) {
        // Records outside a given region are skipped before any of their bytes are read.
        if (!region->contains(landblock_x(record.id), landblock_y(record.id))) continue;
        auto terrain = read_terrain(*provider, record);
        if (!terrain) {
            auto error = std::move(terrain.error()).context(fmt::format("Failed to read terrain record {:08X}", record.id));
            // Without --keep-going the first bad record ends the command before any image is
            // written; with it, the report goes to standard error, the record is counted and its
            // landblock stays uncovered.
            if (!command.keep_going) return std::unexpected(std::move(error));
            const std::string report = format_error_report(error);
            std::fwrite(report.data(), 1, report.size(), stderr);
            ++damaged;
            continue;
        }
        // The heights go in as a fixed-extent span, which must match the 9 x 9 extent of place's
        // parameter for the conversion to compile.
        field.place(record.id, std::span<const std::uint8_t, CellLandblock::vertex_count>(terrain->height));
    }

    const MapCanvas canvas(field, command.scale, command.gray16 ? MapStyle::Gray16 : MapStyle::Relief);
    // The pixel format follows the same flag as the canvas style: grey and alpha at 16 bits for
    // gray16, RGBA at 8 bits for relief.
    const PngShape shape{canvas.width(), canvas.height(), command.gray16 ? PngPixels::GrayAlpha16 : PngPixels::Rgba8};
    // write_png asks for each row by number, and the canvas fills that row's bytes.
    if (auto written = write_png(output, shape, [&](std::uint32_t row, std::span<std::uint8_t> bytes) {
            canvas.draw_row(row, bytes);
        });
        !written)
        return written;

    if (command.json) {
        // Doubled braces are literal braces in the format string; json_file is already a quoted
        // JSON string and goes in as is.
        out.print(R"({{"width":{},"height":{},"landblocks":{},"region":[{},{},{},{}],"file":{}}})"
                  "\n",
                  shape.width, shape.height, field.landblock_count(), region->x0, region->y0, region->x1, region->y1,
                  json_file);
    } else {
        out.print("Wrote {}x{} map of {} landblocks to {}\n", shape.width, shape.height, field.landblock_count(),
                  quote_path(output));
    }
    // The image is written and reported by now, yet damaged records still fail the command; one
    // damaged record gives "1 terrain record could not be drawn and is left transparent".
    if (damaged > 0)
        return std::unexpected(Error(fmt::format("{} terrain record{} could not be drawn and {} left transparent",
                                                 damaged, damaged == 1 ? "" : "s", damaged == 1 ? "is" : "are")));
    return {};
}

}  // namespace quorvel
