// GET /api/inputs/N/entries/ID[/raw|/native|/decoded]: one entry, in the form a command gives it.
#include <fmt/format.h>

#include "commands/diff/record_diff.hpp"
#include "commands/info/info.hpp"
#include "commands/landblock/landblock.hpp"
#include "commands/serve/bodies.hpp"
#include "commands/spell_export/spell_document.hpp"
#include "commands/weenie/weenie.hpp"
#include "quorvel/dat/entry_file_name.hpp"
#include "quorvel/dat/file_type.hpp"
#include "quorvel/dat/native_form.hpp"
#include "quorvel/dat/record_walks.hpp"
#include "quorvel/dat/records/spell_table.hpp"
#include "quorvel/dat/weenie_entries.hpp"
#include "quorvel/tools/json_writer.hpp"
#include "quorvel/tools/parse_id.hpp"

namespace quorvel {

namespace {

// What a command prints into memory, as a JSON response; a failure is the entry's damage.
template <class Print>
ApiResponse printed_json(Print&& print) {
    // Output collects what the command prints, and the buffered text becomes a 200 body only when
    // printing succeeds. A half-printed object is never sent; it is reported as 422 instead.
    Output out;
    if (auto printed = print(out); !printed) return ApiResponse::error(422, printed.error());
    return ApiResponse::json(std::string(out.buffered()));
}

ApiResponse raw_response(const Source& source, const SourceEntry& entry, const ApiRequest& request) {
    // The raw form is the bytes as the source stores them, sent as octet-stream under the entry's
    // file name. A failed read is 422.
    auto bytes = source.read(entry);
    if (!bytes) return ApiResponse::error(422, Error(bytes.error()));
    return byte_response(std::string(bytes->begin(), bytes->end()), "application/octet-stream",
                         entry_file_name(entry), request);
}

ApiResponse native_response(const Source& source, const SourceEntry& entry, const ApiRequest& request) {
    auto bytes = source.read(entry);
    if (!bytes) return ApiResponse::error(422, Error(bytes.error()));
    // A conversion error means damaged bytes (422), while an empty result means the type has no
    // native form (415); they are checked in that order.
    auto native = native_file(entry.type, entry.id, *bytes);
    if (!native) return ApiResponse::error(422, Error(native.error().message));
    if (!*native) return ApiResponse::error(415, Error(fmt::format("Entry {:08X} has no native form", entry.id)));
    // The native format supplies both the media type and the form of the download's file name.
    const NativeFormat& format = (*native)->format;
    return byte_response(std::string((*native)->bytes.begin(), (*native)->bytes.end()), std::string(format.media_type),
                         entry_file_name(entry, format), request);
}

// A template table as an array of the objects weenie-export writes for it.
ApiResponse template_table_response(const Source& source, const SourceEntry& entry) {
    auto decoded = read_templates(source, entry);
    if (!decoded) return ApiResponse::error(422, std::move(decoded.error()).stop());
    std::string body;
    JsonWriter w(body);
    w.begin_array();
    // Each keyed template becomes one object of the array through write_template_line, the writer
    // weenie-export uses, so both give the same objects.
    for (const KeyedTemplate& item : templates_by_key(*decoded)) write_template_line(w, entry, item);
    w.end_array();
    // finish reports whether the written JSON is valid; if it is not, the answer is 422 rather
    // than a broken body.
    if (auto written = w.finish(); !written) return ApiResponse::error(422, written.error());
    body += '\n';
    return ApiResponse::json(std::move(body));
}

ApiResponse decoded_response(const Provider& provider, const SourceEntry& entry,
                             const std::optional<std::string>& label) {
    // record_kind is empty for an entry with no decoded form, which answers 415 before anything is
    // read.
    const auto kind = record_kind(entry);
    if (!kind) return ApiResponse::error(415, Error(fmt::format("Entry {:08X} has no decoded form", entry.id)));
    const Source& source = provider.source();
    switch (*kind) {
        case RecordKind::LandblockTerrain:
        case RecordKind::LandblockInfo:
            return printed_json([&](Output& out) {
                // Both landblock kinds turn into the same record id through landblock_terrain_low,
                // so either entry of a landblock gives the same landblock JSON. The namespace
                // label is passed on as given.
                return print_landblock_json(provider, label, landblock_record_id(entry.id, landblock_terrain_low), out);
            });
        case RecordKind::SpellTable: {
            auto bytes = source.read(entry);
            if (!bytes) return ApiResponse::error(422, Error(bytes.error()));
            auto table = SpellTable::unpack(*bytes);
            if (!table) return ApiResponse::error(422, Error(table.error()));
            SpellExportRequest request;
            // Every field in spell_export_fields is asked for, so the response holds the whole
            // export and not a selection of fields.
            for (const auto& field : spell_export_fields) request.fields.push_back(field.field);
            return printed_json([&](Output& out) {
                return write_spell_export(export_spell_table(*table, request), std::nullopt, out);
            });
        }
        case RecordKind::Weenie: {
            auto bytes = source.read(entry);
            if (!bytes) return ApiResponse::error(422, Error(bytes.error()));
            auto templates = decode_templates(*bytes);
            if (!templates) return ApiResponse::error(422, Error(templates.error()));
            // Only a single Weenie prints directly. Any other decoded result is read again from
            // the source as a template table.
            if (const auto* weenie = std::get_if<Weenie>(&*templates))
                return printed_json([&](Output& out) { return print_weenie_json(entry.id, *weenie, out); });
            return template_table_response(source, entry);
        }
    }
    // Reached only when kind holds a value that no case above handles; it is answered as having no
    // decoded form.
    return ApiResponse::error(415, Error(fmt::format("Entry {:08X} has no decoded form", entry.id)));
}

}  // namespace

ApiResponse entry_response(const Provider& provider, std::string_view id_text, std::string_view form,
                           const QueryParameters& query, const ApiRequest& request) {
    auto id = parse_id_auto(id_text);
    // A malformed id is answered with 400 before any lookup.
    if (!id) return ApiResponse::error(400, id.error());
    std::optional<std::string> label;
    if (const auto given = query.get("namespace")) label = std::string(*given);
    const Source& source = provider.source();
    // The label is optional. lookup_status maps a failed find to 404 for a missing entry, 400 for
    // a bad or needed label, and 422 otherwise.
    auto entry = source.find(label, *id);
    if (!entry) return ApiResponse::error(lookup_status(entry.error()), Error(entry.error()));

    // An empty form gives the info object. Raw and native are matched by name, and any other form
    // text goes to decoded_response.
    if (form.empty()) return printed_json([&](Output& out) { return print_info_json(&*entry, out); });
    if (form == "raw") return raw_response(source, *entry, request);
    if (form == "native") return native_response(source, *entry, request);
    return decoded_response(provider, *entry, label);
}

}  // namespace quorvel
