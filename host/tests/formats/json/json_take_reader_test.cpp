// The JSON take reader: every message it refuses a take with, word for
// word, and the take it reads whatever text size it is told.
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/formats/json/json_take_reader.hpp"
#include "host/take/take_error.hpp"

namespace {

using take_export::built_take;
using take_export::read_json_take;

struct refused_take {
    char const* label;
    std::string text;
    std::string message; // all of it
};

// Two joints, Hips (6 channels) and Chest (3), as the start of most cases.
std::string const two_joints = R"("joints": [{"name": "Hips"}, {"name": "Chest", "parent": "Hips"}])";
std::string const one_frame = "[0, 90, 0, 0, 0, 0, 1, 2, 3]";
std::string const all_samples = R"("Hips": {"position": [[0], [0], [0]], "rotation": [[0], [0], [0]]}, )"
                                R"("Chest": {"rotation": [[0], [0], [0]]})";

// The messages of the reader itself (those of the joints' and options'
// checks and of the take builder are among take_export's refused takes in
// host/tests/app), and which comes first when a text is wrong twice: the
// take's fault where it is read, before what is wrong with the JSON text
// after it, and the text's end before the parts the take lacks.
std::vector<refused_take> const refused_takes{
    {"TakeNotAnObject", R"("take")", "a take must be a JSON object, not a string"},
    {"FramesNotAnArray", R"({"frames": {}})", R"("frames" must be an array of frames, not an object)"},
    {"FrameNotAnArray", R"({"frames": [)" + one_frame + ", null]}",
     "frames[1] must be an array of numbers, not null"},
    {"FrameValueNotANumber", "{" + two_joints + R"(, "frames": [)" + one_frame + ", [0, 90, true]]}",
     "frames[1] value 2 is a boolean, not a number"},
    {"FrameValueAnObject", R"({"frames": [[0, {}]]})", "frames[0] value 1 is an object, not a number"},
    {"FrameTooLong", "{" + two_joints + R"(, "frames": [[0, 90, 0, 0, 0, 0, 1, 2, 3, 4]]})",
     "frames[0] has more than 9 values; the joints' channels take 9 per frame"},
    {"FrameTooShort", "{" + two_joints + R"(, "frames": [)" + one_frame + ", [1]]}",
     "frames[1] has 1 value; the joints' channels take 9 per frame"},
    {"FirstFrameBeforeJointsTooShort",
     R"({"fps": 30, "frames": [[1, 2], )" + one_frame + "], " + two_joints + "}",
     "frames[0] has 2 values; the joints' channels take 9 per frame"},
    {"LaterFrameBeforeJointsTooLong",
     R"({"fps": 30, "frames": [)" + one_frame + ", " + one_frame +
         ", [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], [1]], " + two_joints + "}",
     "frames[2] has 10 values; the joints' channels take 9 per frame"},
    {"SamplesNotAnObject", R"({"samples": [1]})", R"("samples" must be an object of joints, not an array)"},
    {"JointSamplesNotAnObject", R"({"samples": {"Hips": [[0]]}})",
     "samples.Hips must be an object of channel groups, not an array"},
    {"GroupNotAnArray", R"({"samples": {"Hips": {"position": {"x": 1}}}})",
     "samples.Hips.position must be an array of three series, not an object"},
    {"SeriesNotAnArray", R"({"samples": {"Hips": {"position": [[0], 5]}}})",
     "samples.Hips.position must hold arrays of numbers, not a number"},
    {"SeriesValueNotANumber", R"({"samples": {"Hips": {"rotation": [[0], [1, null]]}}})",
     "samples.Hips.rotation[1] value 1 is null, not a number"},
    {"SamplesJointTwice", R"({"samples": {"Hips": {}, "Hips": {}}})",
     R"(samples lists the joint "Hips" twice)"},
    {"SamplesUnknownGroup", R"({"samples": {"Hips": {"positions": []}}})",
     R"(samples.Hips: unknown key "positions" (expected "position" or "rotation"))"},
    {"SamplesGroupTwice", R"({"samples": {"Hips": {"position": [[0], [0], [0]], "position": []}}})",
     R"(samples.Hips lists "position" twice)"},
    {"MoreThanFourSeriesBeforeJoints", R"({"samples": {"Hips": {"rotation": [[0], [0], [0], [0], [0]]}}})",
     "samples.Hips.rotation has more than four series (W, X, Y and Z)"},
    {"MoreThanThreeSeriesOfKnownJoint",
     "{" + two_joints + R"(, "samples": {"Hips": {"rotation": [[0], [0], [0], [0]]}}})",
     "samples.Hips.rotation has more than three series (X, Y and Z)"},
    {"TooFewSeriesOfQuaternion",
     R"({"fps": 30, "joints": [{"name": "Hips", "rotation_form": "quaternion"}], "samples": {"Hips": {"rotation": [[1], [0], [0]]}}})",
     "samples.Hips.rotation has 3 series; it needs four (W, X, Y and Z)"},
    {"FourSeriesBeforeJointsOfAngles",
     R"({"fps": 30, "samples": {"Hips": {"position": [[0], [0], [0]], "rotation": [[0], [0], [0], [0]]}, "Chest": {"rotation": [[0], [0], [0]]}}, )" +
         two_joints + "}",
     "samples.Hips.rotation has 4 series; it needs three (X, Y and Z)"},
    {"FramesAndSamples",
     R"({"fps": 30, )" + two_joints + R"(, "frames": [)" + one_frame + R"(], "samples": {)" + all_samples +
         "}}",
     R"(give the samples either as "frames" or as "samples", not both)"},
    {"OptionsNestTooDeep", R"({"options": {"a": {"b": {"c": [1]}}}})",
     R"(at byte 31: "options" nests deeper than the 4 levels of arrays and objects a take needs)"},
    {"FrameTimeNestsTooDeep", R"({"frame_time": [[[[1]]]]})",
     R"(at byte 19: "frame_time" nests deeper than the 4 levels of arrays and objects a take needs)"},
    {"DuplicateKeyInOptions", R"({"options": {"precision": 3, "precision": 4}})",
     R"(the key "precision" appears twice in options)"},
    {"UnknownKeyBeforeBrokenText", R"({"fps": 30, "bogus": [1, 2)",
     R"(unknown key "bogus" (a take has joints, frame_time or fps, frames or samples, and options))"},
    {"FrameValueBeforeBrokenText", "{" + two_joints + R"(, "frames": [[0, "x" 1)",
     "frames[0] value 1 is a string, not a number"},
    {"BrokenTextBeforeMissingParts", R"({"frames": [[1, 2])",
     "invalid JSON at byte 19: parse error at line 1, column 19: syntax error while parsing array - "
     "unexpected end of input; expected ']'"},
    {"TrailingTextBeforeMissingParts", "{} x",
     "invalid JSON at byte 4: parse error at line 1, column 4: syntax error while parsing value - invalid "
     "literal; last read: 'x'; expected end of input"},
    {"EmptyText", "",
     "invalid JSON at byte 1: parse error at line 1, column 1: attempting to parse an empty input; check "
     "that your input string or stream contains the expected JSON"},
};

void PrintTo(refused_take const& take, std::ostream* out) { *out << take.label; }

class RefusedJsonTake : public ::testing::TestWithParam<refused_take> {};

TEST_P(RefusedJsonTake, SaysWhatIsWrongWordForWord) {
    std::string const& text = GetParam().text;
    for (std::uint64_t size : {std::uint64_t(0), std::uint64_t(text.size())}) {
        std::istringstream in(text);
        try {
            read_json_take(in, size);
            ADD_FAILURE() << "read, size " << size;
        } catch (take_export::take_error const& error) {
            EXPECT_EQ(error.what(), GetParam().message) << "size " << size;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(JsonTakeReader, RefusedJsonTake, ::testing::ValuesIn(refused_takes),
                         [](auto const& test) { return std::string(test.param.label); });

// One joint with position and rotation (six values a frame), a frame for
// each flag: one-digit values where it is set, 17-digit ones elsewhere.
std::string take_text(std::vector<bool> const& short_frames) {
    std::string text = R"({"fps": 30, "joints": [{"name": "Hips"}], "frames": [)";
    for (std::size_t frame = 0; frame < short_frames.size(); ++frame) {
        text += frame ? ",[" : "[";
        for (int value = 0; value < 6; ++value)
            text += (value ? "," : "") +
                    (short_frames[frame] ? std::to_string(value)
                                         : std::to_string(frame) + ".12345678901234" + std::to_string(value));
        text += "]";
    }
    return text + "]}";
}

std::vector<std::vector<double>> samples(built_take const& built) {
    std::vector<std::vector<double>> all;
    for (auto const* group : {&built.take.nodes[0]->position, &built.take.nodes[0]->rotation})
        for (auto const& series : *group)
            all.push_back(series);
    return all;
}

TEST(JsonTakeReader, TheTextSizeItIsToldNeverChangesTheTake) {
    std::vector<bool> const short_first = [] {
        std::vector<bool> frames(300, false);
        for (std::size_t i = 0; i < 40; ++i)
            frames[i] = true;
        return frames;
    }();
    std::vector<bool> const long_first = [] {
        std::vector<bool> frames(300, true);
        for (std::size_t i = 0; i < 40; ++i)
            frames[i] = false;
        return frames;
    }();
    for (auto const& frames :
         {short_first, long_first, std::vector<bool>(17, false), std::vector<bool>(18, true)}) {
        std::string const text = take_text(frames);
        std::istringstream plain(text);
        built_take const expected = read_json_take(plain);
        ASSERT_EQ(expected.take.frame_count, frames.size());
        for (std::uint64_t size :
             {std::uint64_t(1), std::uint64_t(text.size() / 10), std::uint64_t(text.size()),
              std::uint64_t(text.size()) * 10, std::uint64_t(1) << 40}) {
            std::istringstream in(text);
            built_take const read = read_json_take(in, size);
            EXPECT_EQ(read.take.frame_count, expected.take.frame_count) << "size " << size;
            EXPECT_EQ(samples(read), samples(expected)) << "size " << size;
        }
    }
}

} // namespace
