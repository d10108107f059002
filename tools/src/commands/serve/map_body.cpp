// GET /api/inputs/N/map.png: the picture "map" draws, with its region, scale and style.
#include "commands/map/map.hpp"
#include "commands/map/map_canvas.hpp"
#include "commands/serve/bodies.hpp"

namespace quorvel {

ApiResponse map_response(const Provider& provider, const QueryParameters& query) {
    MapCommand command;
    if (const auto region = query.get("region")) {
        // The region is parsed only to check it, so a bad one gets 400 here; the command keeps the
        // text as it was given.
        if (auto parsed = parse_map_region(*region); !parsed) return ApiResponse::error(400, parsed.error());
        command.region = std::string(*region);
    }
    auto scale = query.number("scale", 1, MapCanvas::max_scale);
    if (!scale) return ApiResponse::error(400, scale.error());
    // number accepts 0 as within its range, so a zero scale is refused separately; when the
    // parameter is absent, the scale is 1.
    if (*scale == 0) return ApiResponse::error(400, Error("Invalid scale \"0\": not in the range 1 to 8"));
    command.scale = *scale;
    auto gray16 = query.flag("gray16");
    if (!gray16) return ApiResponse::error(400, gray16.error());
    command.gray16 = *gray16;
    if (const auto label = query.get("namespace")) command.namespace_label = std::string(*label);
    auto png = map_png(provider, command);
    // A well-formed request whose map cannot be drawn gets 422 rather than 400.
    if (!png) return ApiResponse::error(422, png.error());
    ApiResponse response = ApiResponse::json(std::move(*png), "image/png");
    // no-cache lets the browser store the picture but makes it ask again before reusing it.
    response.headers.emplace_back("Cache-Control", "no-cache");
    return response;
}

}  // namespace quorvel
