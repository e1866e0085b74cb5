/*
 * Keeps a process-wide list of resource tables and finds resource bytes by module handle, type and
 * id. Each ModuleResourceTable adds itself to the list when constructed and removes itself when
 * destroyed, so a table is found only while it exists. It records the loaded module that holds it,
 * and FindResource maps the handle it is given to that same loader record before scanning. The
 * current resource module is kept per thread.
 */
#include "platform/win/Resources.h"

#include <dlfcn.h>
#include <link.h>

#include <cctype>
#include <mutex>
#include <vector>

namespace {

// The mutex guards Tables, because tables are added, removed and scanned from any thread.
struct Registry {
    std::mutex Mutex;
    std::vector<const ModuleResourceTable*> Tables;
};

// A function-local static is built on its first call, so a table constructed during any module's
// static initialization finds the registry ready.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// The loader's record of the module holding an address; the same record dlinfo reports for the
// module's handle, so it identifies the module whichever way we reach it.
const void* OwnerOfAddress(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return nullptr;
    return map;
}

const void* OwnerOfHandle(HMODULE module) {
    link_map* map = nullptr;
    if (module == nullptr || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
    return map;
}

// Compares byte by byte after toupper, so "rcdata" matches "RCDATA"; different lengths fail at
// once. The unsigned char cast keeps toupper defined for bytes above 127.
bool SameType(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The flag tells "never set" from "set to null": after AfxSetResourceHandle(nullptr) this thread
// gets null, not the main program's handle.
thread_local HMODULE CurrentResourceModule = nullptr;
thread_local bool CurrentResourceModuleSet = false;

} // namespace

// The table object lives in its module's memory, so the module holding this address is the table's
// owner.
ModuleResourceTable::ModuleResourceTable(const char* shippedName, std::span<const ResourceEntry> entries)
    : Name(shippedName), Table(entries), OwnerModule(OwnerOfAddress(this)) {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.Mutex);
    registry.Tables.push_back(this);
}

ModuleResourceTable::~ModuleResourceTable() {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.Mutex);
    std::erase(registry.Tables, this);
}

// A null or unknown handle gives an empty span. Tables are searched in registration order, and the
// first entry that matches both id and type is returned.
std::span<const uint8_t> FindResource(HMODULE module, std::string_view type, uint32_t id) {
    const void* owner = OwnerOfHandle(module);
    if (owner == nullptr) return {};
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.Mutex);
    for (const ModuleResourceTable* table : registry.Tables) {
        if (table->Owner() != owner) continue;
        for (const auto& entry : table->Entries()) {
            if (entry.Id == id && SameType(entry.Type, type))
                return {reinterpret_cast<const uint8_t*>(entry.Data), *entry.Size};
        }
    }
    return {};
}

HMODULE AfxGetResourceHandle() {
    if (!CurrentResourceModuleSet) return GetModuleHandle(nullptr);
    return CurrentResourceModule;
}

void AfxSetResourceHandle(HMODULE module) {
    CurrentResourceModule = module;
    CurrentResourceModuleSet = true;
}
