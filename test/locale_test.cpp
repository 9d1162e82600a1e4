// The exporter writes "." and no digit grouping whatever global locale the
// host installed, in the block as well as in the MOTION section.
#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <string>

#include "support/loaded_plugin.hpp"
#include "support/scratch_dir.hpp"
#include "support/takes.hpp"

namespace {

using namespace test_support;

// Decimal comma and "." between groups of three digits.
class comma_numpunct : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// Installs a global locale for its lifetime and puts the previous one back.
class global_locale {
public:
    explicit global_locale(std::locale const& installed) : previous_(std::locale::global(installed)) {}
    global_locale(global_locale const&) = delete;
    global_locale& operator=(global_locale const&) = delete;
    ~global_locale() { std::locale::global(previous_); }

private:
    std::locale previous_;
};

std::locale comma_locale() { return std::locale(std::locale::classic(), new comma_numpunct); }

// Offsets and samples that a grouping or decimal-comma stream would show
// differently, and more than 1000 frames.
take_type locale_sensitive_take(std::string file_name) {
    take_type take;
    constexpr std::uint32_t frames = 1234;
    channel_group position(3), rotation(3);
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        position[0].push_back(1234.5);
        position[1].push_back(10.5);
        position[2].push_back(-2000000);
        rotation[0].push_back(123456);
        rotation[1].push_back(1e8);
        rotation[2].push_back(frame);
    }
    auto const hips = make_joint("Hips", {1234.5, 10.5, -2000000}, position, rotation);
    auto const chest = make_joint("Chest", {0, 10.5, 0});
    add_vertices(take.graph, {hips, chest});
    boost::add_edge(0, 1, take.graph);
    take.nodes = {hips, chest};
    take.has_content = 1;
    take.frame_count = frames;
    take.frame_time = 1234.5;
    take.file_name = std::move(file_name);
    return take;
}

class Locale : public ::testing::Test {
protected:
    std::string exported() {
        auto const take = locale_sensitive_take(dir.file("take.bvh"));
        auto exporter = plugin.create();
        EXPECT_TRUE(exporter->copy_take_to_state(take));
        EXPECT_TRUE(exporter->write_state_to_file(take));
        return read_file(take.file_name);
    }

    static void expect_plain_numbers(std::string const& text) {
        EXPECT_NE(text.find("\n  OFFSET 1234.5 10.5 -2000000\n"), std::string::npos);
        EXPECT_NE(text.find("\n    OFFSET 0 10.5 0\n"), std::string::npos);
        EXPECT_NE(text.find("\nFrames: 1234\nFrame Time: 1234.5\n"
                            "1234.5 10.5 -2000000 123456 1e+08 0\n"
                            "1234.5 10.5 -2000000 123456 1e+08 1\n"),
                  std::string::npos);
        EXPECT_NE(text.find("\n1234.5 10.5 -2000000 123456 1e+08 1233\n"), std::string::npos);
        EXPECT_EQ(text.find(','), std::string::npos);
    }

    loaded_plugin plugin;
    scratch_dir dir;
};

TEST_F(Locale, DefaultLocaleWritesPlainNumbers) { expect_plain_numbers(exported()); }

TEST_F(Locale, CommaLocaleChangesNothing) {
    std::string const under_default = exported();
    global_locale const installed(comma_locale());
    // The locale does reach streams created now, as the exporter's are.
    std::ostringstream probe;
    probe << 1234.5 << ' ' << 1234u;
    ASSERT_EQ(probe.str(), "1.234,5 1.234");

    std::string const under_comma = exported();
    expect_plain_numbers(under_comma);
    EXPECT_EQ(under_comma, under_default);
}

} // namespace
