#pragma once

class CDataStore;

// May the bytes of the data be overwritten: the one rule the editing commands, the data inspector, replace
// and the window ask. A file when it may be edited: held in memory and opened neither VIEW nor DIRECT, or
// read from disk with editing of such files chosen; the bytes of a library or a shared memory block always.
bool CanOverwrite(const CDataStore& store);
