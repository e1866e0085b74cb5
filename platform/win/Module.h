// Loadable modules: the program itself and the libraries it loads at run time.
//
// A module handle is the dynamic loader's handle of a loaded shared object; the program has a
// handle of its own, so a null handle always means "no module". Modules are found by their
// file name the way the player and its plug-ins expect: a plug-in looks itself up under the
// name it ships with ("ostrel.tiv").
#pragma once

#include <string>

struct ModuleTag;
using HMODULE = ModuleTag*;
using FARPROC = void (*)();

// Loads a shared library (all symbols bound at once, kept private to the library). A path with
// a folder part is made absolute first, so the module keeps its full path when the current
// folder changes. Null when the file is missing or is no loadable library.
HMODULE LoadLibrary(const std::string& path);

// The exported function of that name, or null.
FARPROC GetProcAddress(HMODULE module, const char* name);

// Drops one reference taken by LoadLibrary; the library is unloaded (its static objects
// destroyed) when the last one goes. False for the null handle.
bool FreeLibrary(HMODULE module);

// The full path of a loaded module's file (the program's file for the program's handle);
// empty for the null handle.
std::string GetModuleFileName(HMODULE module);

// The loaded module whose file name (the last part of its path) equals name, compared without
// regard to case; a null name gives the program. Null when no such module is loaded. The handle
// takes no reference, as on the original system: it stays valid while the module is loaded.
HMODULE GetModuleHandle(const char* name);

// The module whose code or data holds the address; null when no module holds it.
HMODULE ModuleFromAddress(const void* address);
