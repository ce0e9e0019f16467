// The mark of the one name a program that runs the host exports, apart from the plugin's
// interface that the host library exports (host/api_export.h).
//
// SIM_PROGRAM_EXPORT marks the table of services the host library forwards a plugin's calls to
// (sim/host/host_services.h). Everything else of the host (the registries, the loader, the
// code-writing seam, the generator's state) is linked into each program from the static library
// sim_host and exported by nothing; the export checks in tests/layering hold the program and both
// libraries to that.
#pragma once

#if defined(_WIN32)
#define SIM_PROGRAM_EXPORT __declspec(dllexport)
#else
#define SIM_PROGRAM_EXPORT __attribute__((visibility("default")))
#endif
