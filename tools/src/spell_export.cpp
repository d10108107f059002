// Selection of spells and fields from the spell table, and the JSON text of the exported document.
#include "quorvel/tools/spell_export.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "quorvel/common/overloaded.hpp"
#include "quorvel/dat/utils/utf8.hpp"

namespace quorvel {

namespace {

// All twelve fields, in the enum's order, which the check below relies on.
constexpr std::array<SpellExportField, 12> base_preset{
    SpellExportField::Name,     SpellExportField::Description,       SpellExportField::School,
    SpellExportField::Category, SpellExportField::Bitfield,          SpellExportField::BaseMana,
    SpellExportField::BaseRangeConstant, SpellExportField::BaseRangeMod, SpellExportField::Power,
    SpellExportField::RawComponents, SpellExportField::ManaMod,      SpellExportField::FormulaVersion,
};

// The base preset without BaseMana, RawComponents, ManaMod and FormulaVersion.
constexpr std::array<SpellExportField, 8> minimal_preset{
    SpellExportField::Name,     SpellExportField::Description,       SpellExportField::School,
    SpellExportField::Category, SpellExportField::Bitfield,          SpellExportField::BaseRangeConstant,
    SpellExportField::BaseRangeMod, SpellExportField::Power,
};

// Holds when entry i of the field table describes field i and base_preset[i] is field i, so both
// can be indexed by a field's enum value.
constexpr bool table_in_enum_order() {
    for (std::size_t i = 0; i < spell_export_fields.size(); ++i)
        if (static_cast<std::size_t>(spell_export_fields[i].field) != i || static_cast<std::size_t>(base_preset[i]) != i)
            return false;
    return true;
}
static_assert(table_in_enum_order(), "field table, enum and base preset must share one order");

// Indexes the table by enum value, which the static_assert above makes correct.
std::string_view json_key(SpellExportField field) { return spell_export_fields[static_cast<std::size_t>(field)].json_key; }

// The school filter's values are the schools' positions plus one.
std::uint32_t school_value(SpellSchool school) { return static_cast<std::uint32_t>(school) + 1; }

// NaN and infinities have no JSON number form, so they become null.
std::optional<double> widen(float value) {
    if (!std::isfinite(value)) return std::nullopt;
    return static_cast<double>(value);
}

// Each field becomes the alternative its member's type selects; the two floats pass through widen.
SpellExportValue field_value(const SpellBase& spell, SpellExportField field) {
    switch (field) {
        case SpellExportField::Name: return spell.name;
        case SpellExportField::Description: return spell.description;
        case SpellExportField::School: return spell.school;
        case SpellExportField::Category: return spell.category;
        case SpellExportField::Bitfield: return spell.bitfield;
        case SpellExportField::BaseMana: return spell.base_mana;
        case SpellExportField::BaseRangeConstant: return widen(spell.base_range_constant);
        case SpellExportField::BaseRangeMod: return widen(spell.base_range_mod);
        case SpellExportField::Power: return spell.power;
        case SpellExportField::RawComponents: return spell.raw_components;
        case SpellExportField::ManaMod: return spell.mana_mod;
        case SpellExportField::FormulaVersion: return spell.formula_version;
    }
    // Reached only for a value outside the enum's listed fields.
    return std::uint32_t{0};
}

// Shortest text that reads back to the same double. Plain notation for the magnitudes spell data
// has, with ".0" on integral values; exponent notation only far outside them.
std::string format_double(double value) {
    char scientific[64];
    // Without a precision, to_chars gives the shortest text that reads back exactly; the
    // scientific form is produced first only to learn the decimal exponent.
    const auto sci = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
    const std::string_view sci_text(scientific, static_cast<std::size_t>(sci.ptr - scientific));
    const std::size_t e = sci_text.find('e');
    int exponent = 0;
    const char* exp_begin = sci_text.data() + e + 1;
    // from_chars does not accept a leading plus sign.
    if (*exp_begin == '+') ++exp_begin;
    std::from_chars(exp_begin, sci.ptr, exponent);
    // For example, 0.5 is 5e-01 with exponent -1 and prints as 0.5; 1e20 has exponent 20 and stays
    // 1e+20; 0.000001 has exponent -6 and stays 1e-06.
    if (exponent < -5 || exponent >= 16) return std::string(sci_text);

    char fixed[64];  // at most 17 digits, a sign, a point and 5 leading zeros in this range
    const auto fix = std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed);
    std::string text(fixed, fix.ptr);
    // Integral values such as 3 gain ".0" so they read as 3.0.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

// The pretty-printed JSON text, written in one pass into one buffer: a general JSON library would
// build a tree of the whole document first and, for floats, does not always give the shortest
// text, so a large table would cost a tree, a dump and a rewrite.
class JsonWriter {
public:
    // Appends to the caller's string, which must outlive the writer.
    explicit JsonWriter(std::string& out) : out_(out) {}

    // Objects and arrays; an empty one is written {} or [].
    void open(char bracket) {
        // first_ marks that the new container has no element yet.
        out_ += bracket;
        ++depth_;
        first_ = true;
    }
    void close(char bracket) {
        // Depth drops before the newline so the closing bracket lines up with its opening line. A
        // container that is still empty gets no newline, giving {} or [].
        --depth_;
        if (!first_) newline();
        out_ += bracket;
        // The parent now has an element, so its next one is preceded by a comma.
        first_ = false;
    }
    // Starts an array element or an object member.
    void element() {
        // Every element but the first is preceded by a comma, and each starts a line indented two
        // spaces per depth.
        if (!first_) out_ += ',';
        newline();
        first_ = false;
    }
    // Member names here are JSON keys of the field table and decimal ids: nothing to escape.
    void key(std::string_view name) {
        element();
        plain_string(name);
        out_ += ": ";
    }
    // Writes text between quotes without escaping; use it only for text known to need none.
    void plain_string(std::string_view text) {
        out_ += '"';
        out_ += text;
        out_ += '"';
    }

    void unsigned_integer(std::uint64_t value) {
        // 24 chars hold the 20 digits of the largest u64.
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        out_.append(buffer, result.ptr);
    }

    void number(std::optional<double> value) {
        if (!value) out_ += "null";
        else out_ += format_double(*value);
    }

    // Escapes the quotation mark, the backslash and the control characters; everything else is
    // copied as UTF-8. Fails on bytes that are not valid UTF-8, so the document is always valid JSON.
    bool string(std::string_view text) {
        out_ += '"';
        std::size_t i = 0;
        while (i < text.size()) {
            // Runs of plain ASCII are appended in one piece; the run stops at the first byte that
            // needs attention.
            std::size_t run = i;
            while (run < text.size() && plain(static_cast<unsigned char>(text[run]))) ++run;
            out_.append(text, i, run - i);
            i = run;
            if (i == text.size()) break;
            const auto byte = static_cast<unsigned char>(text[i]);
            if (byte >= 0x80) {
                // A valid multibyte sequence is copied whole. An invalid one stops the string,
                // leaving it unfinished in out_ for the caller to drop.
                const auto step = utf8_step(text.substr(i));
                if (!step.valid) {
                    error_ = fmt::format("invalid UTF-8 byte at index {}: 0x{:02X}", i, byte);
                    return false;
                }
                out_.append(text, i, step.length);
                i += step.length;
                continue;
            }
            switch (byte) {
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                case '\b': out_ += "\\b"; break;
                case '\t': out_ += "\\t"; break;
                case '\n': out_ += "\\n"; break;
                case '\f': out_ += "\\f"; break;
                case '\r': out_ += "\\r"; break;
                default: fmt::format_to(std::back_inserter(out_), "\\u{:04x}", byte); break;
            }
            ++i;
        }
        out_ += '"';
        return true;
    }

    const std::string& error() const { return error_; }

private:
    // Printable ASCII other than the quotation mark and backslash; DEL also falls in this range.
    static bool plain(unsigned char byte) { return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\'; }

    void newline() {
        out_ += '\n';
        out_.append(2 * depth_, ' ');
    }

    std::string& out_;
    std::size_t depth_ = 0;
    // True while the innermost open container has no element.
    bool first_ = true;
    std::string error_;
};

// The platform's display form of a path: bytes that are not valid UTF-8 become U+FFFD, one per
// maximal ill-formed subsequence.
std::string display_path(const std::filesystem::path& path) {
    const std::string_view bytes = path.native();
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Each step covers either a valid sequence or one maximal ill-formed run; an ill-formed
        // run becomes the three UTF-8 bytes of U+FFFD.
        const auto step = utf8_step(bytes.substr(i));
        if (step.valid) out.append(bytes.substr(i, step.length));
        else out += "\xEF\xBF\xBD";
        i += step.length;
    }
    return out;
}

// Creates or truncates the file with mode 0666 less the umask and writes it in full, retrying
// writes interrupted by a signal.
Result<> write_file(const std::filesystem::path& path, std::string_view text) {
    auto failure = [&](int code) {
        return std::unexpected(Error(IoError::from_errno(code).message()).context(fmt::format("could not write {}", display_path(path))));
    };
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return failure(errno);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // errno is saved before close, which can change it.
            const int code = errno;
            ::close(fd);
            return failure(code);
        }
        done += static_cast<std::size_t>(n);
    }
    // A full disk may show only when the file is closed.
    if (::close(fd) != 0) return failure(errno);
    return {};
}

}  // namespace

// Explicit fields take precedence over the preset, and any preset other than Minimal means the
// base one. Repeats are dropped, keeping the first: [Power, Name, Power] becomes [Power, Name].
std::vector<SpellExportField> SpellExportRequest::resolved_fields() const {
    std::span<const SpellExportField> source = fields;
    if (source.empty()) {
        source = preset == SpellFieldPreset::Minimal ? std::span<const SpellExportField>(minimal_preset)
                                                     : std::span<const SpellExportField>(base_preset);
    }
    std::vector<SpellExportField> resolved;
    // One flag per field, indexed by enum value.
    std::array<bool, spell_export_fields.size()> seen{};
    for (SpellExportField field : source) {
        auto& was_seen = seen[static_cast<std::size_t>(field)];
        if (was_seen) continue;
        was_seen = true;
        resolved.push_back(field);
    }
    return resolved;
}

SpellExportFile export_spell_table(const SpellTable& table, const SpellExportRequest& request) {
    SpellExportFile file;
    file.file_id = table.id;
    file.fields = request.resolved_fields();

    // An empty school list keeps every spell. Otherwise the stored school must equal a listed
    // school's position plus one, so the first school matches 1.
    auto school_kept = [&](const SpellBase& spell) {
        return request.schools.empty() ||
               std::any_of(request.schools.begin(), request.schools.end(),
                           [&](SpellSchool school) { return spell.school == school_value(school); });
    };
    // An empty category list keeps every category.
    auto category_kept = [&](const SpellBase& spell) {
        return request.categories.empty() ||
               std::find(request.categories.begin(), request.categories.end(), spell.category) != request.categories.end();
    };

    std::vector<std::pair<std::uint32_t, const SpellBase*>> kept;
    for (const auto& [id, spell] : table.spells)
        if (school_kept(spell) && category_kept(spell)) kept.emplace_back(id, &spell);
    // Spells come out in increasing id order, whatever order table.spells iterates in.
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    file.spells.reserve(kept.size());
    for (const auto& [id, spell] : kept) {
        SpellExportSpell& out = file.spells.emplace_back();
        out.id = id;
        out.values.reserve(file.fields.size());
        // Each spell's values run parallel to file.fields, one per resolved field.
        for (SpellExportField field : file.fields) out.values.push_back(field_value(*spell, field));
    }
    return file;
}

Result<std::string> SpellExportFile::to_json() const {
    // Text lengths plus fixed allowances per field and per spell give the reservation; it is only
    // an estimate, and the string still grows if it is exceeded.
    std::size_t text_bytes = 0;
    for (const SpellExportSpell& spell : spells)
        for (const SpellExportValue& value : spell.values)
            if (const auto* text = std::get_if<std::string>(&value)) text_bytes += text->size();
    std::string out;
    out.reserve(64 + 32 * fields.size() + spells.size() * (24 + 40 * fields.size()) + text_bytes);

    JsonWriter w(out);
    auto failed = [&] { return std::unexpected(Error(w.error())); };
    w.open('{');
    w.key("fileId");
    w.unsigned_integer(file_id);
    w.key("fields");
    w.open('[');
    for (SpellExportField field : fields) {
        w.element();
        w.plain_string(json_key(field));
    }
    w.close(']');
    w.key("spells");
    w.open('{');
    char id_text[16];
    for (const SpellExportSpell& spell : spells) {
        const auto id_end = std::to_chars(id_text, id_text + sizeof id_text, spell.id).ptr;
        // Spell ids become decimal object keys, in the sorted order of spells.
        w.key(std::string_view(id_text, static_cast<std::size_t>(id_end - id_text)));
        w.open('{');
        // Stops at the shorter of fields and values, which export_spell_table makes equal.
        for (std::size_t i = 0; i < fields.size() && i < spell.values.size(); ++i) {
            w.key(json_key(fields[i]));
            // Each alternative reports success or failure; only a string with invalid UTF-8 can
            // fail.
            const bool ok = std::visit(Overloaded{
                                           [&](const std::string& text) { return w.string(text); },
                                           [&](std::uint32_t number) { return w.unsigned_integer(number), true; },
                                           [&](std::optional<double> number) { return w.number(number), true; },
                                           [&](const std::array<std::uint32_t, 8>& words) {
                                               w.open('[');
                                               for (std::uint32_t word : words) {
                                                   w.element();
                                                   w.unsigned_integer(word);
                                               }
                                               w.close(']');
                                               return true;
                                           },
                                       },
                                       spell.values[i]);
            // The half-written text is discarded, and the writer's message becomes the error.
            if (!ok) return failed();
        }
        w.close('}');
    }
    // Closes the spells object, then the root object.
    w.close('}');
    w.close('}');
    return out;
}

// Without an output path, the JSON goes to standard output's buffer. With one, missing parent
// directories are created, the file is written, and a summary line is printed to standard output.
Result<> write_spell_export(const SpellExportFile& file, const std::optional<std::filesystem::path>& output, Output& out) {
    auto json = file.to_json();
    if (!json) return std::unexpected(std::move(json.error()).context("could not serialize spell export"));
    *json += '\n';

    if (!output) {
        out.write(*json);
        return {};
    }
    const std::filesystem::path parent = output->parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        // Existing directories are not an error.
        std::filesystem::create_directories(parent, ec);
        if (ec)
            return std::unexpected(
                Error(IoError::from_errno(ec.value()).message()).context(fmt::format("could not create {}", display_path(parent))));
    }
    if (auto written = write_file(*output, *json); !written) return written;
    // The summary appears only for file output, so JSON on standard output is never mixed with it.
    out.print("wrote {} spells with {} fields to {}\n", file.spells.size(), file.fields.size(), display_path(*output));
    return {};
}

}  // namespace quorvel
