// The sensor file reader: columns in any order, the text's variations, gaps
// kept for the steps after, and what is not a sensor file.
#include <cmath>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "host/formats/sensor_csv/sensor_csv_input.hpp"
#include "host/take/take_error.hpp"

namespace {

using take_export::read_sensor_csv;
using take_export::sensor_recording;

// Gives the reader the text as a stream along with its length in bytes; what the reader throws
// passes through to the test.
sensor_recording read(std::string const& text) {
    std::istringstream in(text);
    return read_sensor_csv(in, text.size());
}

TEST(SensorCsvInput, ReadsComponentsByTheirSuffixesInAnyOrder) {
    // The header hides a byte order mark before "time" and spaces around two names, and the lines
    // end in CRLF. The blank lines at the end add no row, while the same blank line between two
    // data rows is refused in the next test.
    sensor_recording const r = read("\xef\xbb\xbftime, B.z,A.w,B.x ,A.x,A.y,A.z,B.w,B.y\r\n"
                                    "0.5,0.4,1,0.2,0,0,0,0.8,0.3\r\n"
                                    "1.5,,0.6,,0.8,0,0,,\r\n"
                                    "\r\n\n");
    ASSERT_EQ(r.sensors.size(), 2u);
    EXPECT_EQ(r.times, (std::vector<double>{0.5, 1.5}));
    // Sensors come in the order their first column appears: B.z stands before A.w.
    EXPECT_EQ(r.sensors[0].joint, "B");
    EXPECT_EQ(r.sensors[1].joint, "A");
    // Columns are kept in w, x, y, z order and counted from 1 with time as the first, so B.w, the
    // eighth name, gives 8.
    EXPECT_EQ(r.sensors[0].columns, (std::array<std::size_t, 4>{8, 4, 9, 2}));
    // Indexed by component first, then by row: b[3][0] is B.z in the first data row.
    auto const& b = r.sensors[0].wxyz;
    EXPECT_EQ(b[0][0], 0.8);
    EXPECT_EQ(b[1][0], 0.2);
    EXPECT_EQ(b[2][0], 0.3);
    EXPECT_EQ(b[3][0], 0.4);
    // NaN is unequal even to itself, so the empty cells need isnan instead of EXPECT_EQ.
    for (auto const& series : b)
        EXPECT_TRUE(std::isnan(series[1])) << "a gap stays a gap";
    EXPECT_EQ(r.sensors[1].wxyz[0][1], 0.6);
    EXPECT_EQ(r.sensors[1].wxyz[1][1], 0.8);
}

TEST(SensorCsvInput, RefusesWhatIsNotItsTextWithRowAndColumn) {
    struct bad {
        char const* text;
        char const* said;
    };
    // Rows count from 1 with the header as row 1, and blank lines count too. In the last case
    // sqrt(3 * 0.25 + 0.01) is about 0.87, too far from 1, while B's 0.96 above is accepted.
    bad const cases[] = {
        {"", "row 1: the file is empty"},
        {"time\n0\n", "row 1, column 1: no sensor columns"},
        {"time,A.w,A.x,A.y\n", "row 1: the sensor \"A\" has no column \"A.z\""},
        {"time,A.w,A.x,A.y,A.z,.w\n", "row 1, column 6: \".w\" is not a sensor column"},
        {"time,A.w,A.x,A.y,A.z\n0,1,0,0,0\n\n1,1,0,0,0\n", "row 3, column 1: an empty row before row 4"},
        {"time,A.w,A.x,A.y,A.z\n0,1,0,0,0,5\n", "row 2, column 6: 6 cells, where the header names 5"},
        {"time,A.w,A.x,A.y,A.z\nnan,1,0,0,0\n", "row 2, column 1 (time): not a finite number: \"nan\""},
        {"time,A.w,A.x,A.y,A.z\n0,1,0,0,0\n0,1,0,0,0\n", "row 3, column 1 (time): 0 s does not come after"},
        {"time,A.w,A.x,A.y,A.z\n0,1,0,0,1e999\n", "row 2, column 5 (A.z): not a finite number"},
        {"time,A.w,A.x,A.y,A.z\n0,0.5,0.5,0.5,0.1\n",
         "row 2, column 2 (A.w): the quaternion's length is 0.87"},
    };
    for (auto const& c : cases) {
        try {
            read(c.text);
            // Not fatal, so the remaining cases still run.
            ADD_FAILURE() << "read: " << c.text;
        } catch (take_export::take_error const& error) {
            // Only a part of the message is looked for, so a case may leave out its end.
            EXPECT_NE(std::string(error.what()).find(c.said), std::string::npos) << error.what();
        }
    }
}

TEST(SensorCsvInput, IsToldApartByItsFirstWord) {
    EXPECT_TRUE(take_export::starts_like_sensor_csv("time,A.w"));
    EXPECT_TRUE(take_export::starts_like_sensor_csv("\xef\xbb\xbftime,A.w"));
    EXPECT_FALSE(take_export::starts_like_sensor_csv("times,A.w"));
    EXPECT_FALSE(take_export::starts_like_sensor_csv("HIERARCHY"));
    EXPECT_FALSE(take_export::starts_like_sensor_csv("{\"time\": 1}"));
    // The bare word is not enough: what follows it counts as well.
    EXPECT_FALSE(take_export::starts_like_sensor_csv("time"));
}

} // namespace
