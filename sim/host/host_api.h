// The marks of the host's own interface, apart from the plugin's (host/api_export.h).
//
// SIM_HOST_API marks what the server program and its tests call in the host: the registries, the
// loader, the code-writing seam, the generator's state. Each program links that code from the
// static library sim_host, so it crosses no library boundary and the mark adds nothing to a
// declaration; it says which declarations a plugin never reaches. The host library exports the
// plugin's interface alone (SIM_HOST_API).
//
// SIM_PROGRAM_EXPORT marks the one name a program that runs the host exports: the table of
// services the host library forwards a plugin's calls to (sim/host/host_services.h).
#pragma once

#define SIM_HOST_API

#if defined(_WIN32)
#define SIM_PROGRAM_EXPORT __declspec(dllexport)
#else
#define SIM_PROGRAM_EXPORT __attribute__((visibility("default")))
#endif
