// Does what take_export's command line asked: lists the plug-in's
// exporters, or builds the take (the built-in walk or one read from a
// file) and exports it through the plug-in.
#ifndef TAKE_EXPORT_RUN_COMMAND_HPP
#define TAKE_EXPORT_RUN_COMMAND_HPP

#include "host/app/command_line.hpp"

namespace take_export {

// The exit status: 0; 1 after one "take_export: " message on standard
// error, whatever failed; usage_status when the command line asks for
// what cannot be (a built-in take too long to hold).
int run_command(settings const& options);

} // namespace take_export

#endif
