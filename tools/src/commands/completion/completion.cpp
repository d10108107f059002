// The "completion" subcommand: prints a shell's completion script, made from the declared command line.
#include "commands/completion/completion.hpp"

#include <array>

#include "quorvel/tools/arguments.hpp"
#include "quorvel/tools/cli.hpp"
#include "scripts.hpp"

namespace quorvel {

namespace {

// One table serves both declare, which offers its names as the accepted words, and run_completion,
// which dispatches on them.
struct Shell {
    const char* name;
    std::string (*script)(const CommandLineModel& model);
};

constexpr std::array<Shell, 3> shells{{{"bash", bash_script}, {"zsh", zsh_script}, {"fish", fish_script}}};

}  // namespace

// Each quote closes the string, is escaped and reopens it: it's becomes 'it'\''s'.
std::string single_quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// An empty vector gives an empty string.
std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& word : words) out += (out.empty() ? "" : " ") + word;
    return out;
}

// The parser accepts only the shells' names.
Result<> run_completion(const CompletionCommand& command, Output& out) {
    // A name matching no entry writes nothing and still succeeds.
    for (const Shell& shell : shells)
        if (command.shell == shell.name) out.write(shell.script(describe_command_line()));
    return {};
}

namespace {

constexpr const char* footer =
    "The script completes subcommands, options, the values of options that take a fixed set of words,\n"
    "and file names where a path is expected. The package installs it where each shell looks; to try it\n"
    "in a running bash: source <(quorvel-tools completion bash)\n";

void declare(CLI::App& sub, CompletionCommand& command) {
    std::vector<std::string> names;
    // The choices are taken from the table in its order: bash, zsh, fish.
    for (const Shell& shell : shells) names.emplace_back(shell.name);
    add_word(sub, "SHELL", std::move(names), "The shell to complete for", command.shell);
}

}  // namespace

constinit const CommandDefinition<CompletionCommand> CompletionCommand::definition{
    "completion", "Print the completion script of bash, zsh or fish", footer, declare, run_completion};

}  // namespace quorvel
