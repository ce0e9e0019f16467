// ARKAPI_API marks what the host library offers across its boundary: the host's functions and
// classes that plugins, the server and its tests call. Everything else in the library is hidden.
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
