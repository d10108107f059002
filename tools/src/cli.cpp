// The command line: the program's own options and the subcommands of the list, and the parse into Commands.
#include "quorvel/tools/cli.hpp"

#include <algorithm>
#include <array>
#include <iostream>
#include <memory>
#include <string_view>
#include <tuple>
#include <utility>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

namespace quorvel {

namespace {

constexpr const char* program_name = "quorvel-tools";

template <class Alternatives>
class Declaration;

// Every alternative of the list gets its subcommand, declared in list order (the help's order),
// and its own arguments value that the parser fills.
//
// Declaring every subcommand costs more than the rest of a one-entry command, so when the first
// argument names a subcommand and no later argument names any, only that one is declared. The parse
// is then the same: the other subcommands could only have mattered as names met in the arguments.
template <class... Command>
class Declaration<std::variant<Command...>> {
public:
    explicit Declaration(const std::vector<std::string>& args) {
        app_.formatter(formatter_);
        app_.set_version_flag("-V,--version", std::string(program_name) + " " + QUORVEL_VERSION, "Print version");
        app_.require_subcommand(1);
        const std::size_t sole = sole_subcommand(args);
        if (sole < names_.size()) {
            declare_one(sole, std::index_sequence_for<Command...>());
            return;
        }
        declare_all(std::index_sequence_for<Command...>());
        help_ = app_.add_subcommand(help_name, "Print this message or the help of the given subcommand");
        help_->add_option("SUBCOMMAND", help_topic_, "The subcommand whose help to print")->type_name("");
    }

    std::variant<Commands, int> parse(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
        if (args.empty()) {
            err << help_text(app_);
            return 2;
        }
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        try {
            app_.parse(reversed);
        } catch (const CLI::CallForHelp&) {
            out << help_text(selected());
            return 0;
        } catch (const CLI::CallForVersion& e) {
            out << e.what() << '\n';
            return 0;
        } catch (const CLI::ParseError& e) {
            return usage_error(err, selected(), describe(e));
        }

        const CLI::App* chosen = app_.get_subcommands().front();
        if (chosen == help_) return print_help_of(help_topic_, out, err);
        return chosen_command(chosen, std::index_sequence_for<Command...>());
    }

    // Only a declaration of every subcommand (made for no arguments) describes the whole command line.
    CommandLineModel describe() {
        CommandLineModel model = read_declaration(app_);
        model.version = QUORVEL_VERSION;
        // The help subcommand checks the name it is given itself, so the parser knows no words for it.
        for (SubcommandModel& sub : model.subcommands)
            if (sub.name == help_name) sub.positionals.front().words.assign(names_.begin(), names_.end());
        return model;
    }

private:
    static constexpr const char* help_name = "help";

    // The index of the subcommand the first argument names when no other argument names one (nor
    // "help"); otherwise past the end.
    std::size_t sole_subcommand(const std::vector<std::string>& args) const {
        const auto named = [this](const std::string& arg) {
            return arg == help_name || std::ranges::find(names_, arg) != names_.end();
        };
        if (args.empty() || std::any_of(args.begin() + 1, args.end(), named)) return names_.size();
        return static_cast<std::size_t>(std::ranges::find(names_, args.front()) - names_.begin());
    }

    template <std::size_t... I>
    void declare_all(std::index_sequence<I...>) {
        (declare(std::get<I>(values_), subcommands_[I]), ...);
    }

    template <std::size_t... I>
    void declare_one(std::size_t index, std::index_sequence<I...>) {
        ((I == index ? declare(std::get<I>(values_), subcommands_[I]) : void()), ...);
    }

    template <class Arguments>
    void declare(Arguments& arguments, CLI::App*& sub) {
        const CommandDefinition<Arguments>& definition = Arguments::definition;
        sub = app_.add_subcommand(definition.name, definition.description);
        definition.declare(*sub, arguments);
        if (*definition.footer != '\0') sub->footer(definition.footer);
    }

    template <std::size_t... I>
    Commands chosen_command(const CLI::App* chosen, std::index_sequence<I...>) const {
        Commands command;
        ((subcommands_[I] == chosen ? void(command = std::get<I>(values_)) : void()), ...);
        return command;
    }

    // At the top level the parser only notices that no subcommand came; the argument it skipped is
    // the better thing to name.
    std::string describe(const CLI::ParseError& e) const {
        if (&selected() == &app_) {
            const auto skipped = app_.remaining();
            if (!skipped.empty()) {
                if (skipped.front().starts_with("-")) return "unexpected argument '" + skipped.front() + "' found";
                return "unrecognized subcommand '" + skipped.front() + "'";
            }
        }
        return e.what();
    }

    // The app whose help or usage fits: the innermost subcommand the parser had entered.
    const CLI::App& selected() const {
        const CLI::App* app = &app_;
        for (auto subs = app->get_subcommands(); !subs.empty(); subs = app->get_subcommands()) app = subs.front();
        return *app;
    }

    static std::string full_name(const CLI::App& app) {
        const CLI::App* parent = app.get_parent();
        return parent == nullptr ? app.get_name() : full_name(*parent) + " " + app.get_name();
    }

    // The formatter pads the help column even when an argument has no help text; those blanks go.
    std::string help_text(const CLI::App& app) const {
        const std::string text = formatter_->make_help(&app, full_name(app), CLI::AppFormatMode::Normal);
        std::string trimmed;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string_view line(text.data() + start, end - start);
            trimmed.append(line.substr(0, line.find_last_not_of(' ') + 1));
            trimmed += '\n';
        }
        trimmed.append(text, start);
        return trimmed;
    }

    int usage_error(std::ostream& err, const CLI::App& app, std::string_view message) const {
        err << "error: " << message << "\n\n"
            << formatter_->make_usage(&app, full_name(app)) << "\nFor more information, try '--help'.\n";
        return 2;
    }

    int print_help_of(const std::string& topic, std::ostream& out, std::ostream& err) const {
        if (topic.empty()) {
            out << help_text(app_);
            return 0;
        }
        for (const CLI::App* sub : app_.get_subcommands({})) {
            if (sub->get_name() == topic) {
                out << help_text(*sub);
                return 0;
            }
        }
        return usage_error(err, *help_, "unrecognized subcommand '" + topic + "'");
    }

    CLI::App app_{"", program_name};
    std::shared_ptr<CLI::Formatter> formatter_ = std::make_shared<CLI::Formatter>();
    std::tuple<Command...> values_;
    std::array<std::string_view, sizeof...(Command)> names_{Command::definition.name...};
    std::array<CLI::App*, sizeof...(Command)> subcommands_{};
    CLI::App* help_ = nullptr;
    std::string help_topic_;
};

}  // namespace

std::variant<Commands, int> parse_command_line(const std::vector<std::string>& args, std::ostream& out,
                                               std::ostream& err) {
    Declaration<Commands> declaration(args);
    return declaration.parse(args, out, err);
}

CommandLineModel describe_command_line() {
    Declaration<Commands> declaration(std::vector<std::string>{});
    return declaration.describe();
}

std::variant<Commands, int> parse_command_line(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    auto result = parse_command_line(args, std::cout, std::cerr);
    std::cout.flush();
    return result;
}

}  // namespace quorvel
