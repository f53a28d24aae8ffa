// The manual page documents every option of quorlanec as --help prints it, spelled the same
// and in the same order, and man renders it without a warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "driver.hpp"
#ifdef QUORLANE_MAN_PAGE
#include "command_line.hpp"
#endif

namespace {

struct OptionEntry {
    std::string spelling;
    std::string description;

    bool operator==(const OptionEntry& other) const {
        return spelling == other.spelling && description == other.description;
    }
};

void PrintTo(const OptionEntry& entry, std::ostream* out) {
    *out << '{' << entry.spelling << " | " << entry.description << '}';
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> result;
    std::istringstream in{std::string(text)};
    for (std::string word; in >> word;) result.push_back(word);
    return result;
}

// The words from `from` up to `to`, with one blank between them.
std::string joined(const std::vector<std::string>& parts, std::size_t from = 0, std::size_t to = std::string::npos) {
    std::string text;
    for (std::size_t i = from; i < parts.size() && i < to; ++i) text += (text.empty() ? "" : " ") + parts[i];
    return text;
}

// An option line of the help text: its spellings and the value it takes ("<file>"), then
// the description.
std::vector<OptionEntry> helpOptions() {
    std::ostringstream out, err;
    EXPECT_EQ(quorlane_cli::run({"--help"}, out, err), 0);
    EXPECT_EQ(err.str(), "");
    std::vector<OptionEntry> options;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  -", 0) != 0) continue;
        const std::vector<std::string> parts = words(line);
        std::size_t tag = 0;
        while (tag < parts.size() && (parts[tag][0] == '-' || parts[tag][0] == '<')) ++tag;
        options.push_back({joined(parts, 0, tag), joined(parts, tag)});
    }
    return options;
}

struct RenderedPage {
    int status = -1;
    std::string text;
    std::string warnings;
};

// The page as `man -l` shows it, in plain ASCII at 80 columns, with every warning of the
// formatter collected apart.
RenderedPage renderManPage(const std::string& manPage = QUORLANEC_MAN_PAGE) {
    RenderedPage page;
    std::string warningsPath = testing::TempDir() + "quorlanec-man-XXXXXX";
    const int fd = ::mkstemp(warningsPath.data());
    if (fd < 0) {
        ADD_FAILURE() << "cannot create a temporary file in " << testing::TempDir();
        return page;
    }
    ::close(fd);
    const std::string command = "LC_ALL=C MANWIDTH=80 man --warnings=w -E ascii -l '" +
                                manPage + "' 2>'" + warningsPath + "'";
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) page.text.append(buffer, n);
        page.status = ::pclose(pipe);
    }
    std::ifstream warnings(warningsPath);
    std::ostringstream text;
    text << warnings.rdbuf();
    page.warnings = text.str();
    std::remove(warningsPath.c_str());
    return page;
}

// The entries of the rendered OPTIONS section. An entry begins with a line indented by 7
// columns: its tag runs to the first gap of two blanks (a short tag shares its line with
// the first paragraph); the first paragraph ends at the first empty line.
std::vector<OptionEntry> manOptions(const std::string& page) {
    std::vector<OptionEntry> options;
    std::istringstream lines(page);
    std::string line;
    while (std::getline(lines, line) && line != "OPTIONS") {}
    bool inFirstParagraph = false;
    std::string paragraph;
    const auto finish = [&] {
        if (!options.empty() && options.back().description.empty()) options.back().description = joined(words(paragraph));
        inFirstParagraph = false;
    };
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] != ' ') break;  // the next section
        if (line.empty()) {
            if (inFirstParagraph) finish();
            continue;
        }
        if (line.rfind("       -", 0) == 0) {
            const std::string tag = line.substr(7);
            const std::size_t gap = tag.find("  ");
            options.push_back({tag.substr(0, gap), ""});
            paragraph = gap == std::string::npos ? "" : tag.substr(gap);
            inFirstParagraph = true;
        } else if (inFirstParagraph) {
            paragraph += " " + line;
        }
    }
    if (inFirstParagraph) finish();
    return options;
}

TEST(ManPage, RendersWithoutWarnings) {
    const RenderedPage page = renderManPage();
    EXPECT_EQ(page.status, 0);
    EXPECT_EQ(page.warnings, "");
    EXPECT_NE(page.text.find("quorlanec - render"), std::string::npos) << page.text;
}

TEST(ManPage, HasTheSectionsOfAManualPageInOrder) {
    const std::string text = renderManPage().text;
    std::size_t at = 0;
    for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "DATA FILES",
                                "EXAMPLES"}) {
        at = text.find("\n" + std::string(heading) + "\n", at);
        EXPECT_NE(at, std::string::npos) << heading;
    }
}

TEST(ManPage, DocumentsEveryOptionOfTheHelpTextWithTheSameWords) {
    const std::vector<OptionEntry> help = helpOptions();
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(manOptions(renderManPage().text), help);
}

#ifdef QUORLANE_MAN_PAGE
// quorlane's options, each once, from the help texts of all its commands; an option that
// several commands take must be described alike in each.
std::vector<OptionEntry> quorlaneHelpOptions() {
    using quorlane_tool::Command;
    std::vector<OptionEntry> options;
    for (const Command command : {Command::None, Command::Render, Command::Compile, Command::Inspect, Command::Check}) {
        std::istringstream lines(quorlane_tool::helpText(command));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("  -", 0) != 0) continue;
            const std::size_t gap = line.find("  ", 2);
            const OptionEntry entry{joined(words(line.substr(2, gap - 2))), joined(words(line.substr(gap)))};
            bool known = false;
            for (const OptionEntry& option : options) {
                if (option.spelling != entry.spelling) continue;
                EXPECT_EQ(option, entry) << "described differently by two commands";
                known = true;
            }
            if (!known) options.push_back(entry);
        }
    }
    return options;
}

TEST(QuorlaneManPage, RendersWithoutWarningsWithTheSectionsInOrder) {
    const RenderedPage page = renderManPage(QUORLANE_MAN_PAGE);
    EXPECT_EQ(page.status, 0);
    EXPECT_EQ(page.warnings, "");
    std::size_t at = 0;
    for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "EXIT STATUS", "EXAMPLES"}) {
        at = page.text.find("\n" + std::string(heading) + "\n", at);
        EXPECT_NE(at, std::string::npos) << heading;
    }
}

TEST(QuorlaneManPage, DocumentsEveryOptionOfEveryHelpTextWithTheSameWords) {
    std::vector<OptionEntry> help = quorlaneHelpOptions();
    std::vector<OptionEntry> page = manOptions(renderManPage(QUORLANE_MAN_PAGE).text);
    ASSERT_FALSE(help.empty());
    const auto bySpelling = [](const OptionEntry& a, const OptionEntry& b) { return a.spelling < b.spelling; };
    std::sort(help.begin(), help.end(), bySpelling);
    std::sort(page.begin(), page.end(), bySpelling);
    EXPECT_EQ(page, help);
}
#endif

}  // namespace
