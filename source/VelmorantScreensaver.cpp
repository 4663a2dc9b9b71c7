// The process entry is the screen-saver library's (platform_scrnsave_main),
// as on Windows; this file holds what only the program itself needs.

// SDL's video start leaves a buffer of the D-Bus library behind; only the
// leak checker of the test build reads this.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
