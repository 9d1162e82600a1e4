// docs/sensors.md's worked example: the file the page shows is the example
// file, and its commands print what the page says.
#include <string>

#include <gtest/gtest.h>

#include "host/tests/run_take_export.hpp"
#include "support/scratch_dir.hpp"

namespace {

using take_export_tests::run_result;
using take_export_tests::run_take_export;
using test_support::read_file;

// The text of the first fenced block of `kind` after `from`.
std::string block(std::string const& page, std::string const& kind, std::size_t from = 0) {
    std::size_t const start = page.find("```" + kind + "\n", from);
    if (start == std::string::npos)
        return {};
    std::size_t const body = start + kind.size() + 4;
    return page.substr(body, page.find("```", body) - body);
}

TEST(SensorsGuide, WorkedExampleShowsTheExampleFileAndWhatItsCommandsPrint) {
    std::string const page = read_file(EXAMPLES_DIR "/../../docs/sensors.md");
    std::string const csv = read_file(EXAMPLES_DIR "/walk_sensors.csv");
    EXPECT_EQ(block(page, "csv"), csv);

    std::string const commands = block(page, "sh");
    ASSERT_NE(commands.find("take_export --demo --frames 1 -o skeleton.bvh\n"), std::string::npos)
        << commands;
    ASSERT_NE(commands.find("take_export --take host/examples/walk_sensors.csv --skeleton skeleton.bvh \\\n"
                            "    --calibrate 0:0.4 --root-motion feet -o walk.bvh --preview walk.svg\n"),
              std::string::npos)
        << commands;
    // The plain block after the commands' block.
    std::size_t const commands_at = page.find("```sh\n");
    std::string const said = block(page, "", page.find("```", commands_at + 6) + 3);

    test_support::scratch_dir dir;
    take_export_tests::run_options in_dir;
    in_dir.directory = dir.path();
    ASSERT_EQ(run_take_export({"--demo", "--frames", "1", "-o", "skeleton.bvh"}, in_dir).status, 0);
    run_result const result = run_take_export({"--take", EXAMPLES_DIR "/walk_sensors.csv", "--skeleton",
                                               "skeleton.bvh", "--calibrate", "0:0.4", "--root-motion",
                                               "feet", "-o", "walk.bvh", "--preview", "walk.svg"},
                                              in_dir);
    ASSERT_EQ(result.status, 0) << result.err;
    // What it says of the files is on standard error.
    EXPECT_EQ(result.err, said);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(read_file(dir.file("walk.svg")).find("<svg"), std::string::npos);
}

} // namespace
