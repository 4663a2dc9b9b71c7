#pragma once

#include <cstdio>

// Until the engine log is in place the io code writes its warnings here.
#define KX2_IO_WARNING(...) (std::fprintf(stderr, "warning: " __VA_ARGS__), std::fputc('\n', stderr))
#define KX2_IO_ERROR(...) (std::fprintf(stderr, "error: " __VA_ARGS__), std::fputc('\n', stderr))
#define KX2_IO_DEBUG_OUTPUT(...) std::fprintf(stderr, __VA_ARGS__)
