// The "map" subcommand: the terrain records drawn as one PNG image.
#include <algorithm>
#include <cstdio>
#include <ranges>

#include <fmt/format.h>

#include "commands/map/map.hpp"
#include "commands/map/map_canvas.hpp"
#include "commands/map/png_writer.hpp"
#include "quorvel/dat/file_type.hpp"
#include "quorvel/dat/records/landblock.hpp"
#include "quorvel/dat/utils/quote_path.hpp"
#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/count_text.hpp"
#include "quorvel/tools/json_line.hpp"
#include "quorvel/tools/json_writer.hpp"
#include "quorvel/tools/parse_id.hpp"
#include "quorvel/tools/provider.hpp"

namespace quorvel {

namespace {

// The terrain records by ascending id: of the DAT file, or of the chosen namespace of the archive.
Result<std::vector<SourceEntry>> terrain_records(const Provider& provider, const std::optional<std::string>& label) {
    // The optional label is resolved by the provider first, and its error is returned unchanged.
    auto ns = provider.whole_input_namespace(label);
    if (!ns) return std::unexpected(std::move(ns.error()));
    std::vector<SourceEntry> records;
    // Every entry of the resolved namespace is visited; only terrain ids are kept, whole, so
    // read_terrain can read each one back from the source.
    auto walked = provider.source().for_each_entry(
        [&](const SourceEntry& entry) -> DatResult<void> {
            if (is_landblock_terrain_id(entry.id)) records.push_back(entry);
            return {};
        },
        {.namespace_ = *ns});
    if (!walked) return std::unexpected(Error(walked.error()));
    return records;
}

// Both the read and the unpack can fail; either error is wrapped so fill_map can add the record's
// id as context.
Result<CellLandblock> read_terrain(const Source& source, const SourceEntry& record) {
    auto bytes = source.read(record);
    if (!bytes) return std::unexpected(Error(bytes.error()));
    auto terrain = CellLandblock::unpack(*bytes);
    if (!terrain) return std::unexpected(Error(terrain.error()));
    return std::move(*terrain);
}

std::optional<MapRegion> bounding_box(const std::vector<SourceEntry>& records) {
    if (records.empty()) return std::nullopt;
    // Inverted start, minima 255 and maxima 0, so the first record fixes every corner; a single
    // record at column 0x40, row 0x20 gives the one-landblock box 40,20,40,20.
    MapRegion box{0xFF, 0xFF, 0, 0};
    for (const auto& record : records) {
        const auto x = static_cast<std::uint8_t>(landblock_x(record.id));
        const auto y = static_cast<std::uint8_t>(landblock_y(record.id));
        box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
    }
    return box;
}

// The landblocks to draw and the rectangle that holds them.
struct MapPlan {
    std::vector<SourceEntry> records;
    MapRegion region;
};

Result<MapPlan> plan_map(const Provider& provider, const MapCommand& command) {
    std::optional<MapRegion> region;
    // A --region is parsed before any record is listed, so a malformed region fails without
    // walking the input.
    if (command.region) {
        auto parsed = parse_map_region(*command.region);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        region = *parsed;
    }
    auto records = terrain_records(provider, command.namespace_label);
    if (!records) return std::unexpected(std::move(records.error()));
    // Without --region the region is the bounding box of the terrain found; with one, it stands
    // even if no record falls inside.
    if (!region) region = bounding_box(*records);
    // Only possible with no --region and an empty record list.
    if (!region) return std::unexpected(Error("No terrain records to draw"));
    return MapPlan{std::move(*records), *region};
}

// The heights of the plan's landblocks; with keep-going a damaged record is reported on standard
// error and counted in `damaged`.
Result<HeightField> fill_map(const Provider& provider, const MapPlan& plan, bool keep_going, std::uint32_t& damaged) {
    HeightField field(plan.region);
    for (const auto& record : plan.records) {
        // Records outside the plan's region are skipped unread, which can happen only when
        // --region narrowed it.
        if (!plan.region.contains(landblock_x(record.id), landblock_y(record.id))) continue;
        auto terrain = read_terrain(provider.source(), record);
        if (!terrain) {
            auto error = std::move(terrain.error()).context(fmt::format("Failed to read terrain record {:08X}", record.id));
            // Without keep-going the first failure is returned with the record id as context; with
            // it the report is written to standard error at once, the record is counted and its
            // landblock stays uncovered.
            if (!keep_going) return std::unexpected(std::move(error));
            const std::string report = format_error_report(error);
            std::fwrite(report.data(), 1, report.size(), stderr);
            ++damaged;
            continue;
        }
        // place cannot return false here, as it tests the same region containment that passed
        // above.
        field.place(record.id, std::span<const std::uint8_t, CellLandblock::vertex_count>(terrain->height));
    }
    return field;
}

Result<PngShape> draw_map(const HeightField& field, const MapCommand& command, const OutputTarget& target, Output& out) {
    const MapCanvas canvas(field, command.scale, command.gray16 ? MapStyle::Gray16 : MapStyle::Relief);
    const PngShape shape{canvas.width(), canvas.height(), command.gray16 ? PngPixels::GrayAlpha16 : PngPixels::Rgba8};
    // write_png is given the target and `out`, and the canvas fills each row it asks for by
    // number.
    if (auto written = write_png(target, out, shape, [&](std::uint32_t row, std::span<std::uint8_t> bytes) {
            canvas.draw_row(row, bytes);
        });
        !written)
        return std::unexpected(std::move(written.error()));
    // The shape is returned so the caller can report the image's width and height.
    return shape;
}

}  // namespace

// Four comma-separated pieces, each parsed like an id, none above 255, with X0 <= X1 and Y0 <= Y1;
// "3,3,3" fails for its count, "0,0,256,0" for its range, both with the same message.
Result<MapRegion> parse_map_region(std::string_view text) {
    const auto invalid = [&] {
        return fmt::format("Invalid region {}: expected X0,Y0,X1,Y1 with X0 <= X1 and Y0 <= Y1, each from 0 to 255",
                           quote_text(text));
    };
    std::vector<std::uint32_t> numbers;
    for (const auto piece : std::views::split(text, ',')) {
        auto number = parse_id_auto(std::string_view(piece.begin(), piece.end()));
        if (!number) return std::unexpected(std::move(number.error()).context(invalid()));
        numbers.push_back(*number);
    }
    // The range test runs before the casts below, so narrowing each number to a byte drops no
    // bits.
    if (numbers.size() != 4 || std::ranges::any_of(numbers, [](std::uint32_t n) { return n > 0xFF; }) ||
        numbers[0] > numbers[2] || numbers[1] > numbers[3])
        return std::unexpected(Error(invalid()));
    return MapRegion{static_cast<std::uint8_t>(numbers[0]), static_cast<std::uint8_t>(numbers[1]),
                     static_cast<std::uint8_t>(numbers[2]), static_cast<std::uint8_t>(numbers[3])};
}

// Draws the map into memory: damaged records are never tolerated here, and the PNG bytes written
// to the local Output come back as a string.
Result<std::string> map_png(const Provider& provider, const MapCommand& command) {
    auto plan = plan_map(provider, command);
    if (!plan) return std::unexpected(std::move(plan.error()));
    std::uint32_t damaged = 0;
    auto field = fill_map(provider, *plan, false, damaged);
    if (!field) return std::unexpected(std::move(field.error()));
    // The target "-" is resolved against the source like an output name, and the drawing then goes
    // into `png` instead of a caller's output.
    auto target = OutputTarget::resolve("-", provider.source());
    if (!target) return std::unexpected(std::move(target.error()));
    Output png;
    if (auto drawn = draw_map(*field, command, *target, png); !drawn) return std::unexpected(std::move(drawn.error()));
    return std::string(png.buffered());
}

Result<> run_map(const MapCommand& command, Output& out) {
    auto provider = Provider::open(command.path);
    if (!provider) return std::unexpected(std::move(provider.error()));
    auto plan = plan_map(*provider, command);
    if (!plan) return std::unexpected(std::move(plan.error()));
    // Points into `plan`, which lives to the end of the function, so the region stays valid for
    // the JSON line.
    const MapRegion* region = &plan->region;
    // The output name, map.png by default, is resolved against the source before any terrain
    // record is read, so a bad target fails early.
    auto target = OutputTarget::resolve(command.output.value_or("map.png"), provider->source());
    if (!target) return std::unexpected(std::move(target.error()));
    const std::filesystem::path& output = target->path();
    // Checked before drawing, so that a name JSON cannot carry fails before anything is written.
    if (command.json) {
        // Only a check: the quoted text is discarded, and the JsonWriter below writes the path
        // again.
        if (auto quoted = json_string(output.native()); !quoted)
            return std::unexpected(std::move(quoted.error()).context("Cannot print the output path as JSON"));
    }
    std::uint32_t damaged = 0;
    // Damaged records are counted only with keep-going; otherwise fill_map returns the first
    // failure.
    auto field = fill_map(*provider, *plan, command.keep_going, damaged);
    if (!field) return std::unexpected(std::move(field.error()));
    auto shape = draw_map(*field, command, *target, out);
    if (!shape) return std::unexpected(std::move(shape.error()));
    if (command.json) {
        // Built whole before it is reported, which standard error may take in place of standard output.
        std::string line;
        // Builds {"width":..,"height":..,"landblocks":..,"region":[x0,y0,x1,y1],"file":..} in
        // `line`, one member after another.
        JsonWriter w(line);
        w.begin_object();
        w.key("width");
        w.number(shape->width);
        w.key("height");
        w.number(shape->height);
        w.key("landblocks");
        w.number(field->landblock_count());
        w.key("region");
        w.begin_array();
        for (const std::uint8_t corner : {region->x0, region->y0, region->x1, region->y1}) w.number(corner);
        w.end_array();
        w.key("file");
        w.text(output.native());
        w.end_object();
        // The writer's error, if any, is returned before anything is reported.
        if (auto finished = w.finish(); !finished) return finished;
        target->report(out, "{}\n", line);
    } else {
        target->report(out, "Wrote {}x{} map of {} landblocks to {}\n", shape->width, shape->height, field->landblock_count(),
                  quote_path(output));
    }
    // The image exists by now, yet damaged records still make the command fail, with the noun and
    // verb singular or plural by the count.
    if (damaged > 0)
        return std::unexpected(Error(fmt::format("{} could not be drawn and {} left transparent",
                                                 count_of(damaged, "terrain record", "terrain records"),
                                                 plural(damaged, "is", "are"))));
    return {};
}

namespace {

// The help footer of the command; it states the layout rules that HeightField and the canvas
// follow.
constexpr const char* footer =
    "Every terrain record (an id whose low 16 bits are FFFF) is drawn at column id >> 24 from west to\n"
    "east and row (id >> 16) & FF from south to north, north up; a landblock spans 8 x 8 pixels and\n"
    "shares its edge vertices with its neighbours (the higher id wins where they disagree), so W x H\n"
    "landblocks give (8W + 1) x (8H + 1) pixels at scale 1. Places without a landblock are transparent.\n"
    "Numbers in --region are typed like ids.\n";

void declare(CLI::App& sub, MapCommand& command) {
    add_path(sub, command.path);
    add_output(sub, command.output, "Output PNG file [default: map.png]");
    add_namespace(sub, command.namespace_label);
    check(add_text(sub, "--region", "X0,Y0,X1,Y1", "", "Landblocks to draw, corners included [default: all present]",
                   [&command](const std::string& value) { command.region = value; }),
          utf8_text());
    // --scale takes a decimal from 1 to MapCanvas::max_scale.
    check(add_number(sub, "--scale", "K", "1", "Enlarge K times, interpolating the heights", command.scale),
          decimal_between(1, MapCanvas::max_scale));
    add_flag(sub, "--gray16", command.gray16, "16-bit grey of the heights (height x 257) plus alpha");
    add_flag(sub, "--keep-going", command.keep_going, "Leave damaged terrain records transparent and go on");
    add_json(sub, command.json);
}

}  // namespace

// Registers the name, summary, footer, option declarations and handler of the map command.
constinit const CommandDefinition<MapCommand> MapCommand::definition{
    "map", "Draw the terrain of the landblocks as a PNG image", footer, declare, run_map};

}  // namespace quorvel
