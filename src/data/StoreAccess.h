#pragma once

class CDataStore;

// May the bytes of the data be overwritten: the one rule the editing commands, the data inspector, replace
// and the window ask. A file only when it is held in memory and was opened neither VIEW nor DIRECT; the
// bytes of a library or a shared memory block always.
bool CanOverwrite(const CDataStore& store);
