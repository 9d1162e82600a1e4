// take_export: a host of exporter plug-ins on the command line. It loads the
// plug-in, lists what it filed, and exports the built-in walk or a take read
// from JSON through the plug-in's exporter.
#include <CLI/CLI.hpp>

#include "host/app/command_line.hpp"
#include "host/app/run_command.hpp"

int main(int argc, char** argv) {
    take_export::settings options;
    CLI::App app;
    take_export::define_command_line(app, options);
    if (auto const status = take_export::parse_command_line(app, options, argc, argv))
        return *status;
    return take_export::run_command(options);
}
