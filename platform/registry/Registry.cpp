#include "platform/registry/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/system/System.h"

namespace kxreg {

struct RootKey {
    const RootKey* hive;  // the predefined key this one lies under
    std::string path;     // components joined by "\", spelled as stored
    REGSAM access;
};

namespace {

const RootKey g_CurrentUser{&g_CurrentUser, "", KEY_READ | KEY_WRITE};
const RootKey g_LocalMachine{&g_LocalMachine, "", KEY_READ};

std::mutex g_Mutex;
std::set<HKEY> g_OpenKeys;
std::string g_UserFileOverride;
std::string g_MachineFileOverride;
NoticeSink g_NoticeSink;
// Per hive file: its damage was noted, its write failure was told, its
// folder was cleared of stale temporary files, its read failure was told, a
// copy of its damaged text could not be made and that was told, a read
// tried to make that copy (writes try again each time, reads once).
std::set<std::string> g_DamageNoted;
std::set<std::string> g_FailureTold;
std::set<std::string> g_TempsCleared;
std::set<std::string> g_ReadFailureTold;
std::set<std::string> g_KeepFailureTold;
std::set<std::string> g_KeepTriedOnRead;
// Per user hive file: the damaged text of it that a copy beside it holds.
std::map<std::string, std::string> g_KeptDamage;

void Notice(const std::string& text) {
    NoticeSink sink;
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        sink = g_NoticeSink;
    }
    if (sink) {
        sink(text);
    } else {
        std::fprintf(stderr, "registry: %s\n", text.c_str());
    }
}

// Adds `file` to `done`; true the first time.
bool FirstFor(std::set<std::string>& done, const std::string& file) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    return done.insert(file).second;
}

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;  // REG_SZ without its NUL; REG_DWORD as 4 bytes
};

struct Key {
    std::string path;
    std::vector<Value> values;
};

using Hive = std::vector<Key>;

bool IsPredefined(HKEY key) { return key == &g_CurrentUser || key == &g_LocalMachine; }

bool IsValid(HKEY key) {
    if (key == nullptr) return false;
    if (IsPredefined(key)) return true;
    std::lock_guard<std::mutex> lock(g_Mutex);
    return g_OpenKeys.count(key) != 0;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool SplitComponents(const std::string& path, std::vector<std::string>& out) {
    std::string part;
    for (char c : path) {
        if (static_cast<unsigned char>(c) < 0x20) return false;
        if (c == '\\') {
            if (!part.empty()) out.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) out.push_back(part);
    return true;
}

std::string Join(const std::vector<std::string>& parts, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) path += '\\';
        path += parts[i];
    }
    return path;
}

Key* FindKey(Hive& hive, const std::string& path) {
    for (Key& key : hive)
        if (SameName(key.path, path)) return &key;
    return nullptr;
}

Value* FindValue(Key& key, const std::string& name) {
    for (Value& value : key.values)
        if (SameName(value.name, name)) return &value;
    return nullptr;
}

std::string Escape(const std::string& text, bool isName) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        if (c < 0x20 || c == 0x7F || (isName && (c == '=' || c == '['))) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'n') out += '\n';
        else if (c == 'r') out += '\r';
        else if (c == 't') out += '\t';
        else if (c == 'x' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                 HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else out += c;
    }
    return out;
}

bool ParseValue(const std::string& line, Value& value) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    value.name = Unescape(line.substr(0, eq));
    const std::string rest = line.substr(eq + 1);
    if (rest.compare(0, 3, "sz:") == 0) {
        value.type = REG_SZ;
        value.data = Unescape(rest.substr(3));
        return true;
    }
    if (rest.compare(0, 6, "dword:") == 0) {
        const std::string digits = rest.substr(6);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        errno = 0;
        const unsigned long long n = std::strtoull(digits.c_str(), nullptr, 10);
        if (errno != 0 || n > 0xFFFFFFFFull) return false;
        const DWORD v = static_cast<DWORD>(n);
        value.type = REG_DWORD;
        value.data.assign(reinterpret_cast<const char*>(&v), 4);
        return true;
    }
    return false;
}

// Every line the store writes ends in a newline: a last line without one
// was cut short, and its value may be cut too, so it counts as damaged.
Hive Parse(const std::string& text, int& damaged) {
    Hive hive;
    Key* current = nullptr;
    damaged = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            ++damaged;
            break;
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line[0] == '[') {
            const std::size_t close = line.rfind(']');
            if (close == std::string::npos) {
                current = nullptr;
                continue;
            }
            const std::string path = line.substr(1, close - 1);
            current = FindKey(hive, path);
            if (!current) {
                hive.push_back(Key{path, {}});
                current = &hive.back();
            }
            continue;
        }
        Value value;
        if (!current || !ParseValue(line, value)) {
            ++damaged;
            continue;
        }
        if (Value* old = FindValue(*current, value.name)) *old = value;
        else current->values.push_back(value);
    }
    return hive;
}

std::string Serialize(const Hive& hive) {
    std::string out;
    for (const Key& key : hive) {
        out += "[" + key.path + "]\n";
        for (const Value& value : key.values) {
            out += Escape(value.name, true) + "=";
            if (value.type == REG_DWORD) {
                DWORD v = 0;
                std::memcpy(&v, value.data.data(), 4);
                out += "dword:" + std::to_string(v);
            } else {
                out += "sz:" + Escape(value.data, false);
            }
            out += "\n";
        }
    }
    return out;
}

// A missing file reads as empty; `exists` tells the two apart.
bool ReadFile(const std::string& path, std::string& text, bool& exists) {
    text.clear();
    exists = true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        exists = false;
        return errno == ENOENT;
    }
    char buffer[8192];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return n == 0;
}

std::string SystemError() { return std::strerror(errno); }

bool WriteAtomically(const std::string& file, const std::string& text, std::string& error);

std::string DamageText(const std::string& file, const std::string& text, int damaged) {
    std::string notice = file + ": skipped " + std::to_string(damaged) + " damaged lines";
    if (text.back() != '\n') notice += " (the file was cut short in its last line)";
    return notice;
}

bool IsKept(const std::string& file, const std::string& text) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    const auto kept = g_KeptDamage.find(file);
    return kept != g_KeptDamage.end() && kept->second == text;
}

void NoteKept(const std::string& file, const std::string& text) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_KeptDamage[file] = text;
    g_KeepFailureTold.erase(file);
}

// The copy beside the file that holds `text` already, if any.
std::string CopyHolding(const std::string& file, const std::string& text) {
    for (int number = 0; number <= 9; ++number) {
        const std::string name = file + ".bak" + (number ? "." + std::to_string(number) : "");
        std::string copy;
        bool exists = false;
        if (ReadFile(name, copy, exists) && exists && copy == text) return name;
    }
    return "";
}

// Under the store's lock, before damaged lines can be left out of the file:
// a copy of its text, as ".bak", or as ".bak.1" to ".bak.9" when a ".bak"
// with other lines is there (never over it). False, with the reason, when
// no copy could be made: the file must then stay as it is.
bool KeepDamagedText(const std::string& file, const std::string& text, int damaged, std::string& error) {
    if (IsKept(file, text)) return true;
    std::string backup = CopyHolding(file, text);
    const bool found = !backup.empty();
    if (!found) {
        backup = kxsys::PathExists(file + ".bak") ? kxsys::NumberedBackupName(file) : file + ".bak";
        if (!WriteAtomically(backup, text, error)) {
            error = "its damaged lines could not be kept as " + backup + ": " + error;
            if (FirstFor(g_KeepFailureTold, file))
                Notice(DamageText(file, text, damaged) + "; it could not be kept as " + backup +
                       ", so it is not written over until it can be");
            return false;
        }
    }
    NoteKept(file, text);
    // A copy found from an earlier run is told once; one made now, always.
    if (FirstFor(g_DamageNoted, file) || !found)
        Notice(DamageText(file, text, damaged) + "; the file as it was is kept as " + backup);
    return true;
}

// Takes the store's lock file of a user hive for as long as it lives.
class StoreLock {
public:
    explicit StoreLock(const std::string& file) : m_Fd(::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        while (m_Fd >= 0 && ::flock(m_Fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~StoreLock() {
        if (m_Fd >= 0) ::close(m_Fd);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool Taken() const { return m_Fd >= 0; }

private:
    int m_Fd;
};

// Read without the lock, a damaged user hive is kept under it, read again
// there: a writer beside us may have mended it meanwhile.
void KeepDamagedHive(const std::string& file) {
    const StoreLock lock(file);
    if (!lock.Taken()) return;
    std::string text;
    bool exists = false;
    int damaged = 0;
    if (!ReadFile(file, text, exists)) return;
    Parse(text, damaged);
    std::string error;
    if (damaged > 0) KeepDamagedText(file, text, damaged, error);
}

// The hive in the file's text. Damaged lines are skipped: a user hive with
// some is kept as a copy before they can be left out of it, and that is
// told. The store never writes an empty file: one that is there and empty
// lost what it held, and is told of.
Hive ParseHive(HKEY root, const std::string& file, const std::string& text, bool exists, int& damaged) {
    Hive hive = Parse(text, damaged);
    if (exists && text.empty() && FirstFor(g_DamageNoted, file)) {
        Notice(file + " is empty (it lost what it held): every value in it starts from its default");
        return hive;
    }
    if (damaged > 0 && root != &g_CurrentUser && FirstFor(g_DamageNoted, file))
        Notice(DamageText(file, text, damaged) + " (the file is read-only here)");
    return hive;
}

// A change to the user's hive, kept as data so that a batch can apply it
// again to the file as it is when the batch ends.
struct Edit {
    std::vector<std::string> keyParts;
    bool createParents = false;  // as RegCreateKeyEx: every key on the path
    bool setValue = false;
    Value value;
};

// The stored spelling of a key path, or the path as asked when it is new.
std::string StoredPath(const Hive& hive, const std::string& path) {
    for (const Key& key : hive)
        if (SameName(key.path, path)) return key.path;
    return path;
}

void Apply(Hive& hive, const Edit& edit) {
    const std::string path = Join(edit.keyParts, edit.keyParts.size());
    for (std::size_t n = edit.createParents ? 0 : edit.keyParts.size(); n <= edit.keyParts.size(); ++n) {
        const std::string prefix = Join(edit.keyParts, n);
        if (!FindKey(hive, prefix)) hive.push_back(Key{StoredPath(hive, prefix), {}});
    }
    if (!edit.setValue) return;
    Key* target = FindKey(hive, path);
    if (Value* old = FindValue(*target, edit.value.name)) {
        old->type = edit.value.type;
        old->data = edit.value.data;
    } else {
        target->values.push_back(edit.value);
    }
}

// Writes of this process to the user's hive while a batch is open, and until
// they are written.
struct Batch {
    int depth = 0;
    std::vector<Edit> edits;
};
Batch g_Batch;  // under g_Mutex

bool IsBatchOpen() {
    std::lock_guard<std::mutex> lock(g_Mutex);
    return g_Batch.depth > 0;
}

// The hive as this process sees it: with what an open batch keeps.
bool LoadHive(HKEY root, Hive& hive) {
    const std::string file = GetHiveFile(root);
    if (file.empty()) return false;
    std::string text;
    bool exists = false;
    if (!ReadFile(file, text, exists)) {
        const std::string why = SystemError();
        if (FirstFor(g_ReadFailureTold, file)) Notice("cannot read " + file + ": " + why + "; its values are not used");
        return false;
    }
    int damaged = 0;
    hive = ParseHive(root, file, text, exists, damaged);
    if (root == &g_CurrentUser && damaged > 0 && !IsKept(file, text) && FirstFor(g_KeepTriedOnRead, file))
        KeepDamagedHive(file);
    if (root == &g_CurrentUser) {
        std::lock_guard<std::mutex> lock(g_Mutex);
        for (const Edit& edit : g_Batch.edits) Apply(hive, edit);
    }
    return true;
}

// Empty when the folder is there afterwards; else why it could not be made.
std::string MakeFolders(const std::string& folder) {
    std::string path;
    std::string problem;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = folder.find('/', pos + 1);
        path = folder.substr(0, pos);
        if (path.empty()) continue;
        // The first folder that could not be made is the reason; those below
        // it fail only because it is missing.
        if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) problem.clear();
        else if (problem.empty()) problem = "cannot make the folder " + path + ": " + SystemError();
    }
    return problem;
}

bool WriteAtomically(const std::string& file, const std::string& text, std::string& error) {
    if (kxsys::ReplaceFile(file, text)) return true;
    error = kxsys::GetLastErrorText();
    return false;
}

// What writes of this file and of its ".bak" killed mid-way left behind;
// a write in progress holds its temporary file locked, so it stays.
void RemoveStaleTemporaries(const std::string& file) {
    if (!FirstFor(g_TempsCleared, file)) return;
    const int removed = kxsys::RemoveStaleTemporaries(file);
    if (removed > 0) Notice("removed " + std::to_string(removed) + " stale temporary files of " + file);
}

// A failing write is told once, until a write succeeds again.
LONG ToldFailure(LONG result, const std::string& file, const std::string& what) {
    if (result == ERROR_SUCCESS) {
        std::lock_guard<std::mutex> lock(g_Mutex);
        g_FailureTold.erase(file);
    } else if (!what.empty() && FirstFor(g_FailureTold, file)) {
        Notice("cannot write " + file + ": " + what + "; what the program stores there now is lost");
    }
    return result;
}

// Re-reads the hive under its lock file, applies `edits` and writes it back
// atomically when that changed it; `after` gets the hive with the edits.
LONG WriteEdits(const std::string& file, const std::vector<Edit>& edits, Hive* after) {
    const std::string folderProblem = MakeFolders(file.substr(0, file.rfind('/')));
    const StoreLock lock(file);
    if (!lock.Taken()) {
        const std::string why = folderProblem.empty() ? "cannot open " + file + ".lock: " + SystemError() : folderProblem;
        return ToldFailure(ERROR_ACCESS_DENIED, file, why);
    }
    RemoveStaleTemporaries(file);
    std::string text;
    bool exists = false;
    if (!ReadFile(file, text, exists)) return ToldFailure(ERROR_ACCESS_DENIED, file, "cannot read it: " + SystemError());
    int damaged = 0;
    Hive hive = ParseHive(&g_CurrentUser, file, text, exists, damaged);
    const std::string before = Serialize(hive);
    for (const Edit& edit : edits) Apply(hive, edit);
    // A value set to what it was, or a key that is there, costs no rewrite.
    const std::string changed = Serialize(hive);
    LONG result = ERROR_SUCCESS;
    std::string failure;
    if (changed != before &&
        ((damaged > 0 && !KeepDamagedText(file, text, damaged, failure)) || !WriteAtomically(file, changed, failure)))
        result = ERROR_WRITE_FAULT;
    if (after) *after = std::move(hive);
    return ToldFailure(result, file, failure);
}

// Writes `edits` to the user's hive now, or keeps them for the end of an open
// batch; `after`: the hive as this process then sees it.
LONG UpdateHive(HKEY root, const std::vector<Edit>& edits, Hive* after = nullptr) {
    if (root != &g_CurrentUser) return ERROR_ACCESS_DENIED;
    const std::string file = GetHiveFile(root);
    if (file.empty()) return ERROR_PATH_NOT_FOUND;
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        if (g_Batch.depth > 0) {
            g_Batch.edits.insert(g_Batch.edits.end(), edits.begin(), edits.end());
            if (!after) return ERROR_SUCCESS;
        }
    }
    if (after && IsBatchOpen()) return LoadHive(root, *after) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    return WriteEdits(file, edits, after);
}

HKEY NewHandle(HKEY hive, const std::string& path, REGSAM access) {
    RootKey* key = new RootKey{hive, path, access};
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_OpenKeys.insert(key);
    return key;
}

bool ResolvePath(HKEY root, const std::string& subKey, std::vector<std::string>& parts) {
    if (!SplitComponents(root->path, parts)) return false;
    return SplitComponents(subKey, parts);
}

}  // namespace

const HKEY HKEY_CURRENT_USER = &g_CurrentUser;
const HKEY HKEY_LOCAL_MACHINE = &g_LocalMachine;

std::string GetHiveFile(HKEY root) {
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        if (root == &g_CurrentUser && !g_UserFileOverride.empty()) return g_UserFileOverride;
        if (root == &g_LocalMachine && !g_MachineFileOverride.empty()) return g_MachineFileOverride;
    }
    if (root == &g_LocalMachine) return "/etc/vantorel/machine.reg";
    if (root != &g_CurrentUser) return "";
    const std::string config = kxsys::GetConfigHome();
    return config.empty() ? "" : config + "/vantorel/user.reg";
}

void SetNoticeSink(NoticeSink sink) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_NoticeSink = std::move(sink);
}

void SetHiveFile(HKEY root, const std::string& path) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (root == &g_CurrentUser) g_UserFileOverride = path;
    if (root == &g_LocalMachine) g_MachineFileOverride = path;
}

LONG RegCreateKeyEx(HKEY root, const std::string& subKey, REGSAM access, HKEY* result) {
    if (!IsValid(root) || !result) return ERROR_INVALID_HANDLE;
    std::vector<std::string> parts;
    if (!ResolvePath(root, subKey, parts)) return ERROR_INVALID_PARAMETER;
    const HKEY hive = root->hive;
    if (hive == &g_LocalMachine) return RegOpenKeyEx(root, subKey, access, result);
    Edit edit;
    edit.keyParts = parts;
    edit.createParents = true;
    Hive after;
    const LONG status = UpdateHive(hive, {edit}, &after);
    if (status != ERROR_SUCCESS) return status;
    *result = NewHandle(hive, StoredPath(after, Join(parts, parts.size())), access);
    return ERROR_SUCCESS;
}

LONG RegOpenKeyEx(HKEY root, const std::string& subKey, REGSAM access, HKEY* result) {
    if (!IsValid(root) || !result) return ERROR_INVALID_HANDLE;
    std::vector<std::string> parts;
    if (!ResolvePath(root, subKey, parts)) return ERROR_INVALID_PARAMETER;
    const HKEY hive = root->hive;
    if (hive == &g_LocalMachine && (access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)))
        return ERROR_ACCESS_DENIED;
    const std::string wanted = Join(parts, parts.size());
    Hive data;
    if (!LoadHive(hive, data)) return ERROR_FILE_NOT_FOUND;
    const Key* key = FindKey(data, wanted);
    if (!key && !wanted.empty()) return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(hive, key ? key->path : wanted, access);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    if (IsPredefined(key)) return ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        if (g_OpenKeys.erase(key) == 0) return ERROR_INVALID_HANDLE;
    }
    delete key;
    return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, const std::string& valueName, DWORD type, const void* data,
                   DWORD size) {
    if (!IsValid(key)) return ERROR_INVALID_HANDLE;
    if (!(key->access & KEY_SET_VALUE) || key->hive != &g_CurrentUser) return ERROR_ACCESS_DENIED;
    if (size > 0 && !data) return ERROR_INVALID_PARAMETER;
    Value value{valueName, type, std::string(static_cast<const char*>(data), data ? size : 0)};
    if (type == REG_SZ) {
        if (!value.data.empty() && value.data.back() == '\0') value.data.pop_back();
    } else if (type == REG_DWORD) {
        if (size != 4) return ERROR_INVALID_PARAMETER;
    } else {
        std::fprintf(stderr, "registry: RegSetValueEx: value type %u is not supported\n", type);
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    Edit edit;
    SplitComponents(key->path, edit.keyParts);
    edit.setValue = true;
    edit.value = value;
    return UpdateHive(key->hive, {edit});
}

void RegBeginBatch() {
    std::lock_guard<std::mutex> lock(g_Mutex);
    ++g_Batch.depth;
}

LONG RegEndBatch() {
    std::vector<Edit> edits;
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        if (g_Batch.depth == 0) return ERROR_INVALID_PARAMETER;
        if (--g_Batch.depth > 0) return ERROR_SUCCESS;
        edits = g_Batch.edits;
    }
    const std::string file = GetHiveFile(&g_CurrentUser);
    const LONG status = edits.empty() ? ERROR_SUCCESS : file.empty() ? ERROR_PATH_NOT_FOUND : WriteEdits(file, edits, nullptr);
    // Reads see the kept edits until they are in the file.
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_Batch.depth == 0) g_Batch.edits.clear();
    return status;
}

namespace {

LONG LoadKey(HKEY key, Hive& hive, Key*& found) {
    if (!IsValid(key)) return ERROR_INVALID_HANDLE;
    if (!(key->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (!LoadHive(key->hive, hive)) return ERROR_FILE_NOT_FOUND;
    found = FindKey(hive, key->path);
    return ERROR_SUCCESS;
}

std::string DataOf(const Value& value) {
    return value.type == REG_SZ ? value.data + std::string(1, '\0') : value.data;
}

LONG CopyData(const Value& value, DWORD* type, void* data, DWORD* size) {
    const std::string bytes = DataOf(value);
    if (type) *type = value.type;
    if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    const DWORD room = *size;
    *size = static_cast<DWORD>(bytes.size());
    if (!data) return ERROR_SUCCESS;
    if (room < bytes.size()) return ERROR_MORE_DATA;
    std::memcpy(data, bytes.data(), bytes.size());
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegQueryValueEx(HKEY key, const std::string& valueName, DWORD* type, void* data,
                     DWORD* size) {
    Hive hive;
    Key* found = nullptr;
    const LONG status = LoadKey(key, hive, found);
    if (status != ERROR_SUCCESS) return status;
    const Value* value = found ? FindValue(*found, valueName) : nullptr;
    if (!value) return ERROR_FILE_NOT_FOUND;
    return CopyData(*value, type, data, size);
}

LONG RegQueryInfoKey(HKEY key, DWORD* subKeyCount, DWORD* valueCount) {
    Hive hive;
    Key* found = nullptr;
    const LONG status = LoadKey(key, hive, found);
    if (status != ERROR_SUCCESS) return status;
    if (valueCount) *valueCount = found ? static_cast<DWORD>(found->values.size()) : 0;
    if (subKeyCount) {
        *subKeyCount = 0;
        const std::string prefix = key->path.empty() ? "" : key->path + "\\";
        for (const Key& other : hive) {
            if (other.path.empty() || other.path.size() <= prefix.size()) continue;
            if (!SameName(other.path.substr(0, prefix.size()), prefix)) continue;
            *subKeyCount += other.path.find('\\', prefix.size()) == std::string::npos;
        }
    }
    return ERROR_SUCCESS;
}

LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* type, void* data,
                  DWORD* dataSize) {
    if (!name || !nameSize) return ERROR_INVALID_PARAMETER;
    Hive hive;
    Key* found = nullptr;
    const LONG status = LoadKey(key, hive, found);
    if (status != ERROR_SUCCESS) return status;
    if (!found || index >= found->values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& value = found->values[index];
    if (value.name.size() + 1 > *nameSize) return ERROR_MORE_DATA;
    std::memcpy(name, value.name.c_str(), value.name.size() + 1);
    *nameSize = static_cast<DWORD>(value.name.size());
    return CopyData(value, type, data, dataSize);
}

}  // namespace kxreg
