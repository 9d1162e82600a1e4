/*
 * Turns comma-separated sensor text into a recording in one pass, holding one line at a time. The
 * header line is resolved first into a table that gives each later column its sensor and
 * component, and each row is then split, parsed into a scratch row, appended to the series and
 * checked sensor by sensor. The series stay parallel: entry i of each one belongs to entry i of
 * the times, with NaN standing for an empty cell. The first problem found throws, so a caller gets
 * a complete recording or none. The cells are views into the current line and must be used before
 * the next line is read.
 */
#include "host/formats/sensor_csv/sensor_csv_input.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/support/decimal_numbers.hpp"
#include "host/support/quoted_text.hpp"
#include "host/take/memory_budget.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

namespace {

// The result is a view into the same text, so it lives no longer than the line behind it.
std::string_view trimmed(std::string_view cell) {
    while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t'))
        cell.remove_prefix(1);
    // The carriage return goes too, since getline leaves one at the end of each line with Windows
    // line endings.
    while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t' || cell.back() == '\r'))
        cell.remove_suffix(1);
    return cell;
}

// Splits a line at commas into `cells` (views into the line).
void split(std::string_view line, std::vector<std::string_view>& cells) {
    // Clearing keeps the capacity, so one vector serves all rows.
    cells.clear();
    for (;;) {
        std::size_t const comma = line.find(',');
        // With no comma left, the count is npos and the cell is the rest of the line. There is
        // always at least one cell: an empty line gives one empty cell, and "a,,b," gives "a", "",
        // "b" and "". Quotes have no special meaning here.
        cells.push_back(trimmed(line.substr(0, comma)));
        if (comma == std::string_view::npos)
            return;
        line.remove_prefix(comma + 1);
    }
}

// Both numbers count from 1, as an editor or spreadsheet shows them; callers holding a zero-based
// column add 1.
std::string at(std::size_t row, std::size_t column) {
    return "row " + std::to_string(row) + ", column " + std::to_string(column);
}

std::string short_number(double value) {
    std::ostringstream text;
    // Four significant digits, so 1.23456 is shown as 1.235.
    text.precision(4);
    text << value;
    return text.str();
}

// The index returned, 0 to 3 in the order w, x, y, z, is also the index into a stream's `columns`
// and `wxyz`. The match is case-sensitive, and -1 means no component.
int component_of(std::string_view suffix) {
    static constexpr std::string_view names[] = {"w", "x", "y", "z"};
    for (int i = 0; i < 4; ++i)
        if (suffix == names[i])
            return i;
    return -1;
}

// The table leaves out the time column, so zero-based column c of a row is described by places[c -
// 1].
struct header {
    sensor_recording recording;
    // For each column after time: its sensor and component.
    std::vector<std::pair<std::size_t, int>> places;
};

header read_header(std::string_view line) {
    std::vector<std::string_view> cells;
    split(line, cells);
    if (cells.front() != "time")
        throw take_error(at(1, 1) + ": the first column must be \"time\", not " +
                         in_quotes(std::string(cells.front())));
    header result;
    // Maps a joint to its index in `sensors`, not to a pointer, because that vector may move its
    // elements as it grows.
    std::map<std::string, std::size_t, std::less<>> sensor_of;
    for (std::size_t column = 1; column < cells.size(); ++column) {
        std::string_view const name = cells[column];
        // The last dot separates the component, so joint names may contain dots: "arm.left.w" is
        // component w of "arm.left". A name without a dot, or with nothing before its only dot, is
        // refused below.
        std::size_t const dot = name.rfind('.');
        int const component = dot == std::string_view::npos ? -1 : component_of(name.substr(dot + 1));
        if (component < 0 || dot == 0)
            throw take_error(at(1, column + 1) + ": " + in_quotes(std::string(name)) +
                             " is not a sensor column (JOINT.w, JOINT.x, JOINT.y or JOINT.z)");
        std::string const joint(name.substr(0, dot));
        auto found = sensor_of.find(joint);
        if (found == sensor_of.end()) {
            found = sensor_of.emplace(joint, result.recording.sensors.size()).first;
            result.recording.sensors.push_back({joint, {}, {}});
        }
        sensor_stream& stream = result.recording.sensors[found->second];
        // Zero means not seen yet. It cannot be mistaken for a column, as these numbers count from
        // 1 and column 1 is the time.
        if (stream.columns[static_cast<std::size_t>(component)] != 0)
            throw take_error(at(1, column + 1) + ": " + in_quotes(std::string(name)) +
                             " is named twice (first in column " +
                             std::to_string(stream.columns[static_cast<std::size_t>(component)]) + ")");
        stream.columns[static_cast<std::size_t>(component)] = column + 1;
        result.places.emplace_back(found->second, component);
    }
    if (result.recording.sensors.empty())
        throw take_error(at(1, 1) + ": no sensor columns after \"time\"");
    static char const suffix[] = "wxyz";
    // Missing components can be told only after the whole header is read, since a sensor's four
    // columns may stand apart and in any order.
    for (auto const& stream : result.recording.sensors)
        for (std::size_t i = 0; i < 4; ++i)
            if (stream.columns[i] == 0)
                throw take_error("row 1: the sensor " + in_quotes(stream.joint) + " has no column " +
                                 in_quotes(stream.joint + "." + suffix[i]));
    return result;
}

} // namespace

bool starts_like_sensor_csv(std::string_view start) {
    if (start.substr(0, 3) == "\xef\xbb\xbf")
        start.remove_prefix(3);
    return start.substr(0, 5) == "time,";
}

sensor_recording read_sensor_csv(std::istream& in, std::uint64_t size) {
    std::string line;
    if (!std::getline(in, line))
        throw take_error("row 1: the file is empty");
    // Only the view skips the byte order mark; `line` keeps it, so the header's byte count below
    // still includes it.
    std::string_view first(line);
    if (first.substr(0, 3) == "\xef\xbb\xbf")
        first.remove_prefix(3);
    // The result holds copies of the names, not views, so `line` can be reused for the rows.
    header head = read_header(first);
    sensor_recording& recording = head.recording;
    std::size_t const columns = head.places.size() + 1;
    // One more for the line break that getline removed.
    std::size_t const header_bytes = line.size() + 1;

    std::vector<std::string_view> cells;
    std::vector<double> values(columns - 1);
    std::size_t row = 1;
    bool reserved = false;
    while (std::getline(in, line)) {
        ++row;
        // A row of commas alone is not blank: it has cells and goes on to be checked as a row.
        if (trimmed(line).empty()) {
            // Blank lines may end the file, nothing more.
            std::size_t const blank_row = row;
            while (std::getline(in, line)) {
                ++row;
                if (!trimmed(line).empty())
                    throw take_error(at(blank_row, 1) + ": an empty row before row " + std::to_string(row));
            }
            break;
        }
        split(line, cells);
        // With 5 columns, a row of 3 cells is reported at column 4, the first one missing, and a
        // row of 7 at column 6, the first one too many.
        if (cells.size() != columns)
            // The first cell missing, or the first one too many.
            throw take_error(at(row, std::min(cells.size(), columns) + 1) + ": " +
                             std::to_string(cells.size()) + " cells, where the header names " +
                             std::to_string(columns));
        if (!reserved && size > header_bytes) {
            // From the first row's length, so that the series do not grow
            // by copies; refused here when they could never fit.
            std::uint64_t const rows = (size - header_bytes) / (line.size() + 1) + 16;
            // Each sensor has four series, and the times are one more. With 10,050 bytes, a header
            // of 50 and a first row of 100, line breaks included, the estimate is 100 + 16 = 116
            // rows; for one sensor that is 116 * 5 * 8 = 4640 bytes. A low estimate does no harm,
            // as the vectors can still grow.
            std::uint64_t const bytes = rows * (recording.sensors.size() * 4 + 1) * sizeof(double);
            if (bytes > usable_memory())
                throw take_error("about " + std::to_string(rows) + " rows of " +
                                 std::to_string(recording.sensors.size()) +
                                 " sensors would not fit in this process's memory");
            // Within the memory this process can have, so within size_t.
            auto const count = static_cast<std::size_t>(rows);
            recording.times.reserve(count);
            for (auto& stream : recording.sensors)
                for (auto& series : stream.wxyz)
                    series.reserve(count);
            reserved = true;
        }
        std::optional<double> const time = parse_finite(cells[0]);
        if (!time)
            throw take_error(at(row, 1) +
                             " (time): not a finite number: " + in_quotes(std::string(cells[0])));
        // Equal times are refused as well as falling ones.
        if (!recording.times.empty() && !(*time > recording.times.back()))
            throw take_error(at(row, 1) + " (time): " + std::string(cells[0]) +
                             " s does not come after the previous row's time");
        for (std::size_t column = 1; column < columns; ++column) {
            std::string_view const cell = cells[column];
            if (cell.empty()) {
                // NaN can mark an empty cell because a written value must be finite to be
                // accepted.
                values[column - 1] = std::nan("");
                continue;
            }
            std::optional<double> const value = parse_finite(cell);
            if (!value)
                throw take_error(at(row, column + 1) + " (" +
                                 recording.sensors[head.places[column - 1].first].joint + "." +
                                 "wxyz"[head.places[column - 1].second] +
                                 "): not a finite number: " + in_quotes(std::string(cell)));
            values[column - 1] = *value;
        }
        // Appending starts once the whole row has parsed, and then every series gets one value,
        // which keeps them as long as the times.
        recording.times.push_back(*time);
        std::size_t const sample = recording.times.size() - 1;
        for (std::size_t column = 1; column < columns; ++column) {
            auto const [sensor, component] = head.places[column - 1];
            recording.sensors[sensor].wxyz[static_cast<std::size_t>(component)].push_back(values[column - 1]);
        }
        // The columns may come in any order, so the four components of a sensor are brought
        // together here, from the values just appended.
        for (std::size_t sensor = 0; sensor < recording.sensors.size(); ++sensor) {
            auto const& q = recording.sensors[sensor].wxyz;
            int empty = 0;
            for (auto const& series : q)
                empty += std::isnan(series.back()) ? 1 : 0;
            // A gap stays in the series as four NaNs; dropping it would shift later samples
            // against their times.
            if (empty == 4)
                continue;
            if (empty != 0) {
                std::size_t component = 0;
                // Ends within the four series, since at least one of them is known to be empty
                // here.
                while (!std::isnan(q[component].back()))
                    ++component;
                throw take_error(sensor_cell(recording, sensor, sample, component) +
                                 ": empty while the sensor's other cells of the row are not (a gap "
                                 "leaves all four empty)");
            }
            double const length = std::sqrt(q[0].back() * q[0].back() + q[1].back() * q[1].back() +
                                            q[2].back() * q[2].back() + q[3].back() * q[3].back());
            // Written as a negation so that a length that is not a number would fail too. Values
            // large enough to overflow the squares give infinity and are refused. A quaternion of
            // 0.9, 0.5, 0, 0 has length 1.03 and passes; it is stored as read, not normalized.
            if (!(length >= 0.9 && length <= 1.1))
                throw take_error(sensor_cell(recording, sensor, sample) + ": the quaternion's length is " +
                                 short_number(length) + ", not about 1 (0.9 to 1.1)");
        }
    }
    if (recording.times.empty())
        throw take_error("row 2: the file has a header but no rows");
    // The move is needed because a member of a local variable is not moved on return by itself;
    // all the series would be copied.
    return std::move(head.recording);
}

} // namespace take_export
