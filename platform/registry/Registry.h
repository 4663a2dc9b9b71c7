#pragma once

// Stands in for the Win32 registry calls the engine makes (RegCreateKeyEx,
// RegOpenKeyEx, RegSetValueEx, RegQueryValueEx, RegQueryInfoKey,
// RegEnumValue, RegCloseKey), with their argument order and error codes.
//
// Supports: the hives HKEY_CURRENT_USER (a text file under the XDG
// configuration folder, mode 0600) and HKEY_LOCAL_MACHINE (read-only, under
// /etc); REG_SZ and REG_DWORD values; key and value names that compare
// without regard to ASCII case and keep their spelling; values enumerated in
// insertion order; missing parent keys created. Every write re-reads the hive
// under an flock and replaces the file atomically, so several processes may
// write at once; a write that changes nothing leaves the file alone, and a
// batch of writes is one rewrite.
//
// Leaves out: other hives and value types, key deletion, security, volatile
// keys, notifications. Unsupported calls print a warning and fail.
//
// File format: "[key\path]" lines, then "name=sz:<escaped text>" or
// "name=dword:<decimal>". Backslash escapes: \\ \n \r \t and \xHH for other
// control bytes, "=" and "[" (the last two only in names).

#include <cstdint>
#include <functional>
#include <string>

namespace kxreg {

struct RootKey;
using HKEY = const RootKey*;

extern const HKEY HKEY_CURRENT_USER;
extern const HKEY HKEY_LOCAL_MACHINE;

using LONG = int32_t;
using DWORD = uint32_t;
using REGSAM = uint32_t;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_DWORD = 4;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_PATH_NOT_FOUND = 3;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_CALL_NOT_IMPLEMENTED = 120;
constexpr LONG ERROR_WRITE_FAULT = 29;

// Opens `subKey` below `root`, creating it and its missing parents.
// An empty `subKey` opens the root key itself.
LONG RegCreateKeyEx(HKEY root, const std::string& subKey, REGSAM access, HKEY* result);
LONG RegOpenKeyEx(HKEY root, const std::string& subKey, REGSAM access, HKEY* result);
LONG RegCloseKey(HKEY key);

// REG_SZ data counts its terminating NUL; one trailing NUL is not stored and
// comes back on reading. REG_DWORD data is exactly 4 bytes.
LONG RegSetValueEx(HKEY key, const std::string& valueName, DWORD type, const void* data,
                   DWORD size);
// With null `data` only `*type` and `*size` are given. A buffer too small gives
// ERROR_MORE_DATA with `*size` set to what is needed.
LONG RegQueryValueEx(HKEY key, const std::string& valueName, DWORD* type, void* data,
                     DWORD* size);
LONG RegQueryInfoKey(HKEY key, DWORD* subKeyCount, DWORD* valueCount);
// `*nameSize` is the name buffer in characters, counting the NUL, and comes
// back as the name's length without it.
LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* type, void* data,
                  DWORD* dataSize);

// Not Win32 calls: while a batch is open, this process's writes to the user's
// hive are kept, seen by its own reads, and written in one rewrite when the
// outermost batch ends, which gives that write's result. Batches nest.
void RegBeginBatch();
LONG RegEndBatch();

// The file that holds a hive: the user's under $XDG_CONFIG_HOME (default
// ~/.config), the machine's under /etc. Empty when no home folder is known.
std::string GetHiveFile(HKEY root);
// Points a hive at another file; an empty path restores the default.
void SetHiveFile(HKEY root, const std::string& path);

// What the store has to tell: damaged lines found, a last line cut short
// among them (under the store's lock the file is kept as ".bak", or as
// ".bak.1" to ".bak.9" when a ".bak" is there, before a write can drop them;
// until a copy is made no write replaces it), a file that is empty or cannot
// be read (once per run), a write that fails (once until one succeeds
// again), stale temporary files removed. Null restores the default,
// standard error.
using NoticeSink = std::function<void(const std::string&)>;
void SetNoticeSink(NoticeSink sink);

}  // namespace kxreg
