// The argument declarations and value checks that several subcommands share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

namespace quorvel {

/// The input file, positional "PATH".
void add_path(CLI::App& sub, std::filesystem::path& path);

/// A required positional path without the "PATH" help (the output directory of unpack, say).
void add_positional_path(CLI::App& sub, const char* value_name, std::filesystem::path& path, const char* help);

/// An entry id kept as typed (UTF-8 checked); the handler parses it.
void add_id(CLI::App& sub, const char* value_name, std::string& id);

/// "--namespace NAMESPACE", absent unless given.
void add_namespace(CLI::App& sub, std::optional<std::string>& label);

/// "-o,--output OUT", absent unless given; `help` may be empty.
void add_output(CLI::App& sub, std::optional<std::filesystem::path>& output, const char* help);

/// "--json": JSON instead of text on standard output.
void add_json(CLI::App& sub, bool& json);

/// "-j,--jobs N", between 1 and `max_jobs`; 0 (the number of cores) unless given.
void add_jobs(CLI::App& sub, unsigned& jobs);

/// A list option: one value per occurrence, split at commas after the option's checks (add them
/// with `check`); `each` receives every piece of every occurrence, in command-line order.
CLI::Option* add_list(CLI::App& sub, const char* name, const char* value_name, const char* help,
                      std::function<void(const std::string&)> each);

/// Refuses text that is not valid UTF-8.
CLI::Validator utf8_text();

/// Accepts only `words`, compared case-sensitively; with `list`, every comma-separated piece.
CLI::Validator word_from(std::vector<std::string> words, bool list);

/// Accepts a comma-separated list whose every piece `problem` finds nothing wrong with (it returns
/// an empty text); refuses with "invalid value 'PIECE': " and what it found.
CLI::Validator each_piece(std::function<std::string(std::string_view)> problem);

/// Accepts comma-separated plain decimal numbers that fit in 32 bits.
CLI::Validator decimal_u32_list();

/// Accepts one plain decimal number from `low` to `high`.
CLI::Validator decimal_between(std::uint32_t low, std::uint32_t high);

}  // namespace quorvel
