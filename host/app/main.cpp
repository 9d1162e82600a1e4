// take_export: a host of exporter plug-ins on the command line. It loads the
// plug-in, lists what it filed, and exports the built-in walk or a take read
// from JSON through the plug-in's exporter.
#include <iostream>

#include "host/app/command_line.hpp"
#include "host/app/heap_for_series.hpp"
#include "host/app/run_command.hpp"
#include "host/output/standard_output.hpp"

int main(int argc, char** argv) {
    take_export::keep_take_series_on_the_heap();
    take_export::settings options;
    int status = 0;
    if (auto const done = take_export::parse_command_line(options, argc, argv))
        status = *done;
    else
        status = take_export::run_command(options);
    // What went to standard output must have arrived, or the run failed.
    if (auto const failure = take_export::standard_output_failure()) {
        std::cerr << "take_export: standard output: " << *failure << "\n";
        return status == 0 ? 1 : status;
    }
    return status;
}
