// take_export: a host of exporter plug-ins on the command line. It loads the
// plug-in, lists what it filed, and exports the built-in walk or a take read
// from JSON through the plug-in's exporter.
#include <CLI/CLI.hpp>

#include "command_line.hpp"
#include "run_command.hpp"

int main(int argc, char** argv) {
    take_export::settings options;
    CLI::App app;
    take_export::define_command_line(app, options);
    try {
        app.parse(argc, argv);
        take_export::check_command_line(options);
    } catch (CLI::ParseError const& error) {
        return app.exit(error);
    }
    return take_export::run_command(options);
}
