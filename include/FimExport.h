#pragma once
// Marks the classes the library exports; every other symbol stays inside it.
#if defined(_WIN32)
#if defined(FIM_BUILDING_LIBRARY)
#define FIM_EXPORT __declspec(dllexport)
#else
#define FIM_EXPORT __declspec(dllimport)
#endif
#else
#define FIM_EXPORT __attribute__((visibility("default")))
#endif
