// A shared object that is not a plug-in: it lacks export_plugin_base.
extern "C" __attribute__((visibility("default"))) int some_other_function() { return 1; }
