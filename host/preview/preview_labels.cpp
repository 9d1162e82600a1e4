#include "host/preview/preview_labels.hpp"

#include <charconv>
#include <cmath>

namespace take_export {

std::string fixed(double value, int decimals) {
    char text[400];
    auto const result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    std::string written(text, result.ptr);
    if (written[0] == '-' && written.find_first_not_of("-0.") == std::string::npos)
        written.erase(0, 1);
    return written;
}

std::string time_label(double seconds) {
    // Whole milliseconds decide, so that 59.9996 s reads 1:00.000, not 0:60.000.
    double const milliseconds = std::round(seconds * 1000);
    if (milliseconds < 60000)
        return fixed(seconds, 3) + " s";
    double const hours = std::floor(milliseconds / 3600000);
    double const minutes = std::floor((milliseconds - hours * 3600000) / 60000);
    double const rest = (milliseconds - hours * 3600000 - minutes * 60000) / 1000;
    std::string const second_part = (rest < 10 ? "0" : "") + fixed(rest, 3);
    if (hours > 0)
        return fixed(hours, 0) + ":" + (minutes < 10 ? "0" : "") + fixed(minutes, 0) + ":" + second_part;
    return fixed(minutes, 0) + ":" + second_part;
}

std::string length_text(double value) {
    double const size = std::fabs(value);
    return fixed(value, size >= 1000 ? 0 : size >= 100 ? 1 : size >= 10 ? 2 : 3);
}

std::string frame_label(std::uint32_t frame, double frame_time) {
    return "frame " + std::to_string(frame) + " \xC2\xB7 " + time_label(frame * frame_time);
}

double round_length(double length) {
    // step * 10^exponent, with 10^|exponent| exact (up to 10^22), so that
    // the value is the double nearest the round number and prints as such.
    auto const power_of_ten = [](int exponent) {
        double power = 1;
        for (int i = 0; i < exponent; ++i)
            power *= 10;
        return power;
    };
    auto const round = [&](double step, int exponent) {
        return exponent >= 0 ? step * power_of_ten(exponent) : step / power_of_ten(-exponent);
    };
    int exponent = static_cast<int>(std::floor(std::log10(length)));
    // log10 may miss an exact power of ten by one either way.
    if (round(1, exponent + 1) <= length)
        ++exponent;
    else if (round(1, exponent) > length)
        --exponent;
    for (double const step : {5.0, 2.0})
        if (round(step, exponent) <= length)
            return round(step, exponent);
    return round(1, exponent);
}

std::string length_label(double length) {
    // Shortest form that reads back as the same round value.
    char text[64];
    auto const result = std::to_chars(text, text + sizeof text, length);
    return std::string(text, result.ptr);
}

} // namespace take_export
