// Tests of the command line read back from its declaration: what the completions and man pages show.
#include "quorvel/tools/command_line_model.hpp"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quorvel/tools/cli.hpp"

namespace quorvel {
namespace {

// The function-local static builds the model on the first call only; every later test reads that
// same instance.
const CommandLineModel& model() {
    static const CommandLineModel described = describe_command_line();
    return described;
}

// Throws rather than returning end(), so a misspelt name fails the test with a message instead of
// dereferencing past the vector.
const SubcommandModel& subcommand(const std::string& name) {
    const auto& subs = model().subcommands;
    const auto it = std::ranges::find(subs, name, &SubcommandModel::name);
    if (it == subs.end()) throw std::runtime_error("no subcommand " + name);
    return *it;
}

// Matches against every spelling an option has, so "-o" and "--output" find the same entry.
const ArgumentModel& option(const std::string& sub, const std::string& name) {
    const auto& options = subcommand(sub).options;
    const auto it = std::ranges::find_if(options, [&](const ArgumentModel& o) { return std::ranges::find(o.names, name) != o.names.end(); });
    if (it == options.end()) throw std::runtime_error("no option " + name);
    return *it;
}

TEST(CommandLineModelTest, ProgramAndSubcommandsInHelpOrder) {
    EXPECT_EQ(model().program, "quorvel-tools");
    EXPECT_EQ(model().version, "0.1.0");
    std::vector<std::string> names;
    for (const auto& sub : model().subcommands) names.push_back(sub.name);
    EXPECT_THAT(names, testing::ElementsAre("meta", "list", "info", "export", "spell-export", "extract", "weenie",
                                            "weenie-find", "landblock", "qva-pack", "unpack", "mount", "verify", "map",
                                            "weenie-export", "landblock-export", "diff", "serve", "completion", "help"));
    // The program has exactly two options of its own, and the second holds both spellings of the
    // version flag.
    ASSERT_EQ(model().options.size(), 2u);
    EXPECT_THAT(model().options[1].names, testing::ElementsAre("-V", "--version"));
    EXPECT_EQ(subcommand("meta").description, "List meta info about the QVA/DAT file itself");
    EXPECT_THAT(subcommand("verify").footer, testing::StartsWith("A DAT file passes when"));
}

TEST(CommandLineModelTest, ArgumentsWithTheirKinds) {
    // Each expected argument sets only the fields that differ from ArgumentModel's defaults.
    // Equality then also checks that every other field was left at its default.
    ArgumentModel path;
    path.value_name = "PATH";
    path.help = "Path to the DAT or QVA file";
    path.path = true;
    path.required = true;
    ArgumentModel id;
    id.value_name = "ID";
    id.required = true;
    EXPECT_THAT(subcommand("info").positionals, testing::ElementsAre(path, id));

    ArgumentModel schools;
    schools.names = {"--schools"};
    schools.value_name = "SCHOOLS";
    schools.help = "Spell schools to include in the export";
    schools.words = {"war", "life", "item", "creature", "void"};
    schools.list = true;
    // A list option that takes words, such as --schools, has no default value and is not required.
    EXPECT_EQ(option("spell-export", "--schools"), schools);

    const ArgumentModel& preset = option("spell-export", "--preset");
    EXPECT_EQ(preset.words, (std::vector<std::string>{"base", "minimal"}));
    EXPECT_EQ(preset.default_value, "base");
    EXPECT_FALSE(preset.list);

    EXPECT_THAT(option("export", "-o").names, testing::ElementsAre("-o", "--output"));
    EXPECT_EQ(option("export", "-o").value_name, "OUT");
    EXPECT_TRUE(option("export", "-o").path);
    EXPECT_TRUE(subcommand("unpack").positionals[1].path);
    // A flag takes no value; the jobs range is a check, not a set of words.
    EXPECT_EQ(option("unpack", "--force").value_name, "");
    EXPECT_EQ(option("unpack", "-j").value_name, "N");
    EXPECT_TRUE(option("unpack", "-j").words.empty());
    EXPECT_FALSE(option("unpack", "--namespace").path);
}

TEST(CommandLineModelTest, CompletionAndHelpTakeWords) {
    EXPECT_EQ(subcommand("completion").positionals.front().words, (std::vector<std::string>{"bash", "zsh", "fish"}));
    const ArgumentModel& topic = subcommand("help").positionals.front();
    EXPECT_FALSE(topic.required);
    // The help topic offers one word fewer than there are subcommands. It starts at meta and ends
    // at completion, the entry just before help in the model's order.
    ASSERT_EQ(topic.words.size(), model().subcommands.size() - 1);
    EXPECT_EQ(topic.words.front(), "meta");
    EXPECT_EQ(topic.words.back(), "completion");
}

}  // namespace
}  // namespace quorvel
