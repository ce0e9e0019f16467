// ARKAPI_API marks the plugin interface: the host's functions and classes a plugin calls, which the
// host library exports. Nothing else in the library is exported.
//
// The host library's own build defines ARKAPI_BUILDING_HOST and exports what is marked; every
// module that links it (a plugin, the server, a test) sees the same declarations as imports. On
// Linux both are default visibility, the library being compiled with hidden visibility.
#pragma once

#if defined(_WIN32)
#if defined(ARKAPI_BUILDING_HOST)
#define ARKAPI_API __declspec(dllexport)
#else
#define ARKAPI_API __declspec(dllimport)
#endif
#else
#define ARKAPI_API __attribute__((visibility("default")))
#endif
