// The argument declarations and value checks of the subcommands. The command files reach the
// command-line library only through these, so that its header (whose every inclusion builds its own
// set of global validators at start) is compiled once, here and in the parser.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace quorvel {

/// The input file, positional "PATH".
void add_path(CLI::App& sub, std::filesystem::path& path);

/// One or more input files, positional "PATH...".
void add_paths(CLI::App& sub, std::vector<std::filesystem::path>& paths);
/// A required positional path without the "PATH" help (the output directory of unpack, say).
void add_positional_path(CLI::App& sub, const char* value_name, std::filesystem::path& path, const char* help);

/// An entry id kept as typed (UTF-8 checked); the handler parses it.
void add_id(CLI::App& sub, const char* value_name, std::string& id);

/// The help of "--namespace" for the commands that look entries up.
inline constexpr const char* namespace_help = "Namespace label for multi-namespace QVA archives";

/// A required positional argument that is one of `words`.
void add_word(CLI::App& sub, const char* value_name, std::vector<std::string> words, const char* help,
              std::string& word);

/// "--namespace NAMESPACE", absent unless given.
void add_namespace(CLI::App& sub, std::optional<std::string>& label, const char* help = namespace_help);

/// "-o,--output OUT", absent unless given; `help` may be empty.
void add_output(CLI::App& sub, std::optional<std::filesystem::path>& output, const char* help);

/// "--json": JSON instead of text on standard output.
void add_json(CLI::App& sub, bool& json);

/// "-j,--jobs N", between 1 and `max_jobs`; 0 (the number of cores) unless given.
void add_jobs(CLI::App& sub, unsigned& jobs, const char* help = "Number of worker threads (default: the number of cores)");

/// A flag; `names` as "-f,--force" or "--json". Returns the option, for `needs`.
CLI::Option* add_flag(CLI::App& sub, const char* names, bool& flag, const char* help);

/// `option` may be given only together with `other`.
void needs(CLI::Option* option, CLI::Option* other);

/// An option taking one text; `take` receives it. `default_text`, when not empty, is shown in the help.
CLI::Option* add_text(CLI::App& sub, const char* name, const char* value_name, std::string_view default_text,
                      const char* help, std::function<void(const std::string&)> take);

/// An option taking one number into `value`; `default_text` as for `add_text`.
CLI::Option* add_number(CLI::App& sub, const char* name, const char* value_name, std::string_view default_text,
                        const char* help, unsigned& value);

/// A list option: one value per occurrence, split at commas after the option's checks (add them
/// with `check`); `each` receives every piece of every occurrence, in command-line order.
CLI::Option* add_list(CLI::App& sub, const char* name, const char* value_name, const char* help,
                      std::function<void(const std::string&)> each);

/// A check of an option's value: `problem` says what is wrong with it, or nothing (an empty text);
/// `description`, when not empty, follows the option's value name in the help.
struct ValueCheck {
    std::function<std::string(const std::string&)> problem;
    std::string description;
};

/// Adds `check` to `option`.
void check(CLI::Option* option, ValueCheck check);

/// Refuses text that is not valid UTF-8.
ValueCheck utf8_text();

/// Accepts only `words`, compared case-sensitively; with `list`, every comma-separated piece.
ValueCheck word_from(std::vector<std::string> words, bool list);

/// Accepts a comma-separated list whose every piece `problem` finds nothing wrong with (it returns
/// an empty text); refuses with "invalid value 'PIECE': " and what it found.
ValueCheck each_piece(std::function<std::string(std::string_view)> problem);

/// Accepts comma-separated plain decimal numbers that fit in 32 bits.
ValueCheck decimal_u32_list();

/// Accepts one plain decimal number from `low` to `high`.
ValueCheck decimal_between(std::uint32_t low, std::uint32_t high);

/// The words that a `word_from` check lets `option` take, in order; empty for an option without one.
std::vector<std::string> allowed_words(const CLI::Option& option);

/// Whether `option` takes a file or directory name: declared by `add_path`, `add_positional_path` or
/// `add_output`.
bool takes_path(CLI::Option& option);

}  // namespace quorvel
