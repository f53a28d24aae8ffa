// The example under examples/page renders to its expected text with either data file:
// the JSON and the YAML hold the same content, the YAML through an alias.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_test_support.hpp"
#include "driver.hpp"

namespace {

TEST(Example, PageRendersTheSameFromJsonAndYaml) {
    const std::string dir = std::string(QUORLANE_EXAMPLES_DIR) + "/page/";
    const std::string expected = quorlane_cli_test::readFile(dir + "expected.txt");
    for (const char* data : {"data.json", "data.yaml"}) {
        SCOPED_TRACE(data);
        std::ostringstream out;
        std::ostringstream err;
        const int status = quorlane_cli::run({"-t", dir + "page.tmpl", "-l", "header=" + dir + "header.tmpl", "-l",
                                              "task=" + dir + "task.tmpl", "-l", "footer=" + dir + "footer.tmpl",
                                              "-d", dir + data},
                                             out, err);
        EXPECT_EQ(err.str(), "");
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out.str(), expected);
    }
}

}  // namespace
