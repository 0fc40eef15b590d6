/*
 * Wires the session's members together and moves settings between KivranSettings and the data
 * store. The constructor points the symbol table at the store and the layout at the symbol table,
 * then applies the float format. Setting the size, the type or the float width reapplies the row
 * layout. PassSettingsToStore and ApplyDataSourceSettings push settings into the store;
 * CollectSettings copies the live state back.
 */
#include "session/CEditorSession.h"

#include "data/DataSourceSettings.h"

namespace {

uint64_t NonNegative(int64_t value) {
    // Settings keep sizes signed; a negative size reaches the store as 0.
    return static_cast<uint64_t>(value < 0 ? 0 : value);
}

} // namespace

CEditorSession::CEditorSession() {
    symbols_.SetOwner(&store_);
    layout_.SetSymbols(&symbols_);
    // Run after the layout has its symbols, so the first layout is built with the clamped width
    // and precision.
    SetFloatFormat(floatWidth_, settings_.floatPrecision);
}

void CEditorSession::SetSizeAndType(int sizeIndex, int typeIndex) {
    // The type is remembered only for a valid size index, but the layout is set in either case.
    if (sizeIndex >= 0 && sizeIndex < static_cast<int>(typeForSize_.size())) {
        typeForSize_[static_cast<size_t>(sizeIndex)] = typeIndex;
    }
    layout_.Set(sizeIndex, typeIndex, floatWidth_);
}

int CEditorSession::TypeForSize(int sizeIndex) const {
    // An unknown size index reports type 0.
    if (sizeIndex < 0 || sizeIndex >= static_cast<int>(typeForSize_.size())) {
        return 0;
    }
    return typeForSize_[static_cast<size_t>(sizeIndex)];
}

void CEditorSession::SetFloatFormat(int width, int precision) {
    // The width has an upper bound but no lower one.
    floatWidth_ = width > 20 ? 20 : width;
    // The precision stays below the width: width 8 with precision 10 stores 7.
    if (precision > floatWidth_ - 1) {
        precision = floatWidth_ - 1;
    }
    settings_.floatPrecision = precision;
    // Reapplies the current size and type so the cells take the new width.
    layout_.Set(layout_.SizeIndex(), layout_.TypeIndex(), floatWidth_);
}

void CEditorSession::ApplyDataSourceSettings() {
    PassSettingsToStore();
    store_.RecentFiles().SetEntries(settings_.recentFiles);
}

void CEditorSession::PassSettingsToStore() {
    DataSourceSettings s;
    s.dllFileName = settings_.dllFileName;
    s.readFuncName = settings_.readFuncName;
    s.writeFuncName = settings_.writeFuncName;
    s.dllMemorySize = NonNegative(settings_.dllMemorySize);
    s.mmfName = settings_.mmfName;
    s.mutexName = settings_.mutexName;
    s.mmfMemorySize = NonNegative(settings_.mmfMemorySize);
    s.maxFileSizeForMemory = NonNegative(settings_.maxFileSizeForMemory);
    s.editDirect = settings_.editDirect != 0;
    store_.SetSettings(s);
    store_.SetOptionFlags(settings_.optionFlags);
    store_.SetUndoLimit(NonNegative(settings_.maxUndoSize));
}

void CEditorSession::CollectSettings() {
    // A process is not a source to come back to at the next start.
    if (store_.Mode() != CDataStore::kModeProcess) {
        settings_.mode = store_.Mode();
    }
    // Recent files are copied back from the store on every collection, whatever the mode.
    settings_.recentFiles = store_.RecentFiles().Entries();
}
