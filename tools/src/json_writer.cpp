// The JSON writer: layout, escaping with the UTF-8 check, and shortest round-trip numbers.
#include "quorvel/tools/json_writer.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "quorvel/dat/utils/utf8.hpp"

#include <type_traits>

namespace quorvel {

namespace {

// The same test as in json_string.cpp: plain bytes are copied in runs without escaping.
bool plain(unsigned char byte) { return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\'; }

// Shortest text reading back to the same value of its own width; see format_json_double.
template <std::floating_point F>
std::string format_shortest(F value) {
    // Scientific to_chars with no precision gives the shortest digits that read back to the same
    // value, and its exponent picks the form. Exponents from -5 to 15 are written as fixed text,
    // others stay scientific: 0.5 is "0.5", and 1e20 stays scientific.
    char scientific[64];
    const auto sci = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
    const std::string_view sci_text(scientific, static_cast<std::size_t>(sci.ptr - scientific));
    const std::size_t e = sci_text.find('e');
    int exponent = 0;
    const char* exp_begin = sci_text.data() + e + 1;
    // from_chars does not accept a leading '+', so it is stepped over.
    if (*exp_begin == '+') ++exp_begin;
    std::from_chars(exp_begin, sci.ptr, exponent);
    if (exponent < -5 || exponent >= 16) return std::string(sci_text);

    char fixed[64];  // at most 17 digits, a sign, a point and 5 leading zeros in this range
    const auto fix = std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed);
    std::string text(fixed, fix.ptr);
    // An integral value gets ".0" so it reads back as a floating-point number: 3.0 gives "3.0",
    // not "3".
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::string format_json_double(double value) { return format_shortest(value); }

// The bracket is placed as a value, with any comma and newline before it; first_ keeps its first
// child from getting a comma.
void JsonWriter::open(char bracket) {
    element();
    out_ += bracket;
    ++depth_;
    first_ = true;
}

// A newline comes only when the container has children, so an empty one closes as "{}" or "[]".
// Setting first_ to false gives the next sibling its comma.
void JsonWriter::close(char bracket) {
    --depth_;
    if (!first_) newline();
    out_ += bracket;
    first_ = false;
}

// A value that follows a key goes straight after the separator. At depth 0 nothing is added, so
// top-level values are written with no separator.
void JsonWriter::element() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (depth_ == 0) return;
    if (!first_) out_ += ',';
    newline();
    first_ = false;
}

// Indents two spaces per depth; close lowers depth first, so the closing bracket lines up with the
// line that opened it.
void JsonWriter::newline() {
    if (layout_ == Layout::Compact) return;
    out_ += '\n';
    out_.append(2 * depth_, ' ');
}

// The name goes through text, so the comma and newline come before it; after_key_ then keeps the
// value on the same line.
void JsonWriter::key(std::string_view name) {
    text(name);
    out_ += layout_ == Layout::Compact ? ":" : ": ";
    after_key_ = true;
}

void JsonWriter::append_literal(std::string_view literal) { out_ += literal; }

// 24 bytes hold the 20 digits of the widest 64-bit value plus a sign.
void JsonWriter::append_signed(std::int64_t value) {
    char buffer[24];
    out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

void JsonWriter::append_unsigned(std::uint64_t value) {
    char buffer[24];
    out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

void JsonWriter::null() {
    element();
    out_ += "null";
}

void JsonWriter::boolean(bool flag) { number(flag); }

// JSON has no NaN or infinity, so non-finite values are written as null.
void JsonWriter::number(float value) {
    element();
    out_ += std::isfinite(value) ? format_shortest(value) : "null";
}

void JsonWriter::number(double value) {
    element();
    out_ += std::isfinite(value) ? format_shortest(value) : "null";
}

// An empty optional is written as null.
void JsonWriter::number(std::optional<double> value) {
    if (value) return number(*value);
    null();
}

// Escapes the quotation mark, the backslash and the control characters; everything else is copied
// as UTF-8, so the output is always valid JSON.
void JsonWriter::text(std::string_view value) {
    element();
    out_ += '"';
    std::size_t i = 0;
    while (i < value.size()) {
        std::size_t run = i;
        while (run < value.size() && plain(static_cast<unsigned char>(value[run]))) ++run;
        out_.append(value, i, run - i);
        i = run;
        if (i == value.size()) break;
        const auto byte = static_cast<unsigned char>(value[i]);
        if (byte >= 0x80) {
            const auto step = utf8_step(value.substr(i));
            // Only the first error is kept. The rest of this string is not written, and finish
            // reports the error.
            if (!step.valid) {
                if (!error_) error_ = fmt::format("invalid UTF-8 byte at index {}: 0x{:02X}", i, byte);
                return;
            }
            out_.append(value, i, step.length);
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
}

// Strings, null, arrays and objects are handled here, arrays and objects by recursion; every other
// alternative goes to a number overload.
void JsonWriter::value(const Value& value) {
    std::visit(
        [&](const auto& held) {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) null();
            else if constexpr (std::is_same_v<T, std::string>) text(held);
            else if constexpr (std::is_same_v<T, ValueArray>) {
                begin_array();
                for (const auto& element : held) this->value(element);
                end_array();
            } else if constexpr (std::is_same_v<T, ValueObject>) {
                begin_object();
                for (const auto& [name, member] : held) {
                    key(name);
                    this->value(member);
                }
                end_object();
            } else number(held);
        },
        value.data);
}

// Call this after writing: text errors are recorded, not returned, when they occur.
Result<> JsonWriter::finish() const {
    if (error_) return std::unexpected(Error(*error_));
    return {};
}

// Gives one string as a quoted JSON literal, or the UTF-8 error; at depth 0 no comma or newline is
// added.
Result<std::string> json_string(std::string_view text) {
    std::string json;
    JsonWriter w(json);
    w.text(text);
    if (auto checked = w.finish(); !checked) return std::unexpected(std::move(checked.error()));
    return json;
}

}  // namespace quorvel
