/*
 * Overwriting is allowed outside file mode, or when CanEdit holds.
 */
#include "data/StoreAccess.h"

#include "data/CDataStore.h"

bool CanOverwrite(const CDataStore& store) {
    return store.Mode() != CDataStore::kModeFile || store.CanEdit();
}
