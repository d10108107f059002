// The argument declarations and value checks that several subcommands share.
#include "quorvel/tools/arguments.hpp"

#include <algorithm>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "quorvel/tools/ordered_work.hpp"
#include "quorvel/tools/parse_id.hpp"
#include "quorvel/dat/utils/utf8.hpp"

namespace quorvel {

namespace {

constexpr const char* path_help = "Path to the DAT or QVA file";
// The name of an inactive check that only marks an option taking a path, for the shell completions.
constexpr const char* path_mark = "path";

// Every comma splits and empty pieces are kept, so the result always has at least one piece:
// "a,,b" gives {"a", "", "b"}, "a," gives {"a", ""} and "" gives {""}.
std::vector<std::string> split_at_commas(const std::string& value) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t comma; (comma = value.find(',', start)) != std::string::npos; start = comma + 1)
        pieces.push_back(value.substr(start, comma - start));
    pieces.push_back(value.substr(start));
    return pieces;
}

CLI::Option* mark_path(CLI::Option* option) {
    // The validator is inactive, so it never runs on a value; it is only found again by its name
    // in takes_path.
    return option->check(CLI::Validator().name(path_mark).active(false));
}

// Paths are taken verbatim, whatever their bytes.
CLI::Option* add_path_option(CLI::App& sub, const char* name, std::filesystem::path& path, const char* help) {
    // The empty type name keeps any type off the help line; the path is assigned straight from the
    // string with no check.
    return mark_path(
        sub.add_option_function<std::string>(name, [&path](const std::string& value) { path = value; }, help)
            ->type_name(""));
}

}  // namespace

void add_path(CLI::App& sub, std::filesystem::path& path) { add_positional_path(sub, "PATH", path, path_help); }

void add_paths(CLI::App& sub, std::vector<std::filesystem::path>& paths) {
    // One or more values are taken, and each parse replaces the whole vector with them.
    mark_path(sub.add_option_function<std::vector<std::string>>(
                     "PATH", [&paths](const std::vector<std::string>& values) { paths.assign(values.begin(), values.end()); },
                     "Paths to DAT or QVA files")
                  ->type_name("")
                  ->required()
                  ->expected(1, -1));
}

void add_positional_path(CLI::App& sub, const char* value_name, std::filesystem::path& path, const char* help) {
    add_path_option(sub, value_name, path, help)->required();
}

void add_id(CLI::App& sub, const char* value_name, std::string& id) {
    // The id is only checked to be UTF-8 here; reading its number is left to the subcommand.
    check(sub.add_option(value_name, id)->required()->type_name(""), utf8_text());
}

// The value must be exactly one of the words, since word_from is given no list mode; e.g. "a,b" is
// refused unless that whole text is itself a word.
void add_word(CLI::App& sub, const char* value_name, std::vector<std::string> words, const char* help,
              std::string& word) {
    // The help shows the words after the type name, here a plain "NAME".
    check(sub.add_option(value_name, word, help)->required()->type_name("NAME"), word_from(std::move(words), false));
}

void add_namespace(CLI::App& sub, std::optional<std::string>& label, const char* help) {
    // Not required, so the label stays empty unless the option is given; the empty default text
    // means no default is shown.
    check(add_text(sub, "--namespace", "NAMESPACE", "", help, [&label](const std::string& value) { label = value; }),
          utf8_text());
}

void add_output(CLI::App& sub, std::optional<std::filesystem::path>& output, const char* help) {
    // Marked as a path for completions and, like other paths, not checked for UTF-8.
    mark_path(sub.add_option_function<std::string>("-o,--output",
                                                   [&output](const std::string& value) { output = value; }, help)
                  ->type_name("OUT"));
}

void add_json(CLI::App& sub, bool& json) { add_flag(sub, "--json", json, "Print the result as JSON"); }

void add_jobs(CLI::App& sub, unsigned& jobs, const char* help) {
    // The range is inclusive, so zero jobs is refused.
    sub.add_option("-j,--jobs", jobs, help)->type_name("N")->check(CLI::Range(1u, max_jobs));
}

CLI::Option* add_flag(CLI::App& sub, const char* names, bool& flag, const char* help) {
    return sub.add_flag(names, flag, help);
}

void needs(CLI::Option* option, CLI::Option* other) { option->needs(other); }

CLI::Option* add_text(CLI::App& sub, const char* name, const char* value_name, std::string_view default_text,
                      const char* help, std::function<void(const std::string&)> take) {
    CLI::Option* option = sub.add_option_function<std::string>(name, std::move(take), help)->type_name(value_name);
    // An empty default text sets none, and the man page then prints no "Default:" line, as read
    // back through the option's default string.
    if (!default_text.empty()) option->default_str(std::string(default_text));
    return option;
}

CLI::Option* add_number(CLI::App& sub, const char* name, const char* value_name, std::string_view default_text,
                        const char* help, unsigned& value) {
    CLI::Option* option = sub.add_option(name, value, help)->type_name(value_name);
    if (!default_text.empty()) option->default_str(std::string(default_text));
    return option;
}

CLI::Option* add_list(CLI::App& sub, const char* name, const char* value_name, const char* help,
                      std::function<void(const std::string&)> each) {
    // Every occurrence is split at commas and each piece handed to each in order, e.g. "--x a,b
    // --x c" gives a, b, c; take_all keeps every occurrence, expected(1) and
    // allow_extra_args(false) stop an occurrence from swallowing a following argument.
    const auto split = [each = std::move(each)](const std::vector<std::string>& occurrences) {
        for (const auto& occurrence : occurrences)
            for (const auto& piece : split_at_commas(occurrence)) each(piece);
    };
    return sub.add_option_function<std::vector<std::string>>(name, split, help)
        ->type_name(value_name)
        ->expected(1)
        ->allow_extra_args(false)
        ->take_all();
}

void check(CLI::Option* option, ValueCheck check) {
    // A check's problem returns an empty string for an accepted value and the error message
    // otherwise, which matches what CLI11 validators return; the description is appended to the
    // option's type name in the help.
    option->check(CLI::Validator([problem = std::move(check.problem)](std::string& value) { return problem(value); },
                                 std::move(check.description)));
}

// Text arguments are UTF-8 strings; paths are not checked.
ValueCheck utf8_text() {
    return {[](const std::string& value) {
                return is_valid_utf8(value) ? std::string() : std::string("invalid UTF-8 was detected");
            },
            ""};
}

// For a list, an empty piece is refused like any other word outside the set.
ValueCheck word_from(std::vector<std::string> words, bool list) {
    // The description lists the words in braces with no spaces, e.g. {"json", "text"} gives
    // "{json,text}"; size() > 1 means a word already follows the brace. allowed_words parses this
    // form back.
    std::string description = "{";
    for (const auto& word : words) description += (description.size() > 1 ? "," : "") + word;
    description += "}";
    return {[words = std::move(words), list](const std::string& value) {
                for (const auto& piece : list ? split_at_commas(value) : std::vector<std::string>{value}) {
                    if (std::find(words.begin(), words.end(), piece) == words.end()) {
                        std::string possible;
                        for (const auto& word : words) possible += (possible.empty() ? "" : ", ") + word;
                        // The message names the first refused piece and all the words, e.g.
                        // "invalid value 'x' [possible values: json, text]".
                        return "invalid value '" + piece + "' [possible values: " + possible + "]";
                    }
                }
                return std::string();
            },
            description};
}

ValueCheck each_piece(std::function<std::string(std::string_view)> problem) {
    return {[problem = std::move(problem)](const std::string& value) {
                for (const auto& piece : split_at_commas(value))
                    if (auto found = problem(piece); !found.empty()) return "invalid value '" + piece + "': " + found;
                return std::string();
            },
            ""};
}

ValueCheck decimal_between(std::uint32_t low, std::uint32_t high) {
    return {[low, high](const std::string& value) {
                const auto parsed = parse_u32(value, 10);
                if (!parsed) return "invalid value '" + value + "': " + std::string(int_error_message(parsed.error()));
                // Both bounds are inclusive: with low 1 and high 16, 0 and 17 are refused, while 1
                // and 16 pass.
                if (*parsed < low || *parsed > high)
                    return fmt::format("invalid value '{}': not in the range {} to {}", value, low, high);
                return std::string();
            },
            ""};
}

// Unlike file ids: no hexadecimal and no white space.
ValueCheck decimal_u32_list() {
    return each_piece([](std::string_view piece) {
        const auto parsed = parse_u32(piece, 10);
        return parsed ? std::string() : std::string(int_error_message(parsed.error()));
    });
}

// The help shows each check's description after a colon, and word_from's alone is in braces.
std::vector<std::string> allowed_words(const CLI::Option& option) {
    const std::string type = option.get_type_name();
    const std::size_t open = type.find(":{");
    // Options with no word check have no ":{" in their type name and get no words.
    if (open == std::string::npos) return {};
    const std::size_t first = open + 2;
    // For a type name "FORMAT:{json,text}", the text between the brace after the colon and the
    // next '}' is "json,text", split into {"json", "text"}.
    return split_at_commas(type.substr(first, type.find('}', first) - first));
}

bool takes_path(CLI::Option& option) {
    try {
        // CLI11 throws OptionNotFound when no validator has that name rather than returning null,
        // so the catch is the common "no path" answer.
        return option.get_validator(path_mark) != nullptr;
    } catch (const CLI::OptionNotFound&) {
        return false;
    }
}

}  // namespace quorvel
