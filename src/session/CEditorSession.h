#pragma once

#include "binding/CKvrVMan.h"
#include "data/CDataStore.h"
#include "data/CRowLayout.h"
#include "platform/CCopyBlock.h"
#include "platform/CInstanceChannel.h"
#include "session/CDifferenceList.h"
#include "settings/KivranSettings.h"

#include <array>
#include <cstdint>

// One editing session, below any window: the settings, the data store, the symbol table laid over the data,
// the different data a comparison recorded, how the data is shown (row layout, byte order, address radix,
// real-number formats), the transient editing state (the pending nibble of a hex cell, the dialog cursor
// mark) and the link to other running copies. The window, printing and the controllers read and change it;
// widgets and font metrics stay with the window.
class CEditorSession {
public:
    // The dialog cursor mark when none is shown.
    static constexpr uint64_t kNoDialogMark = 0xFFFFFFFF;

    CEditorSession();
    CEditorSession(const CEditorSession&) = delete;
    CEditorSession& operator=(const CEditorSession&) = delete;

    KivranSettings& Settings() { return settings_; }
    const KivranSettings& Settings() const { return settings_; }
    CDataStore& Store() { return store_; }
    const CDataStore& Store() const { return store_; }
    // The symbol table laid over the data, for the session's whole life.
    CKvrVMan& Symbols() { return symbols_; }
    const CKvrVMan& Symbols() const { return symbols_; }
    CDifferenceList& Differences() { return differences_; }
    const CDifferenceList& Differences() const { return differences_; }
    // The link to other running copies: copy and paste between them, and comparison.
    CInstanceChannel& Channel() { return channel_; }
    CCopyBlock& CopyBlock() { return copyBlock_; }

    // The row layout of the selected unit size and type.
    const CRowLayout& Layout() const { return layout_; }
    // Selects a size and type; the type is remembered for the size (TypeForSize).
    void SetSizeAndType(int sizeIndex, int typeIndex);
    int TypeForSize(int sizeIndex) const;
    // Byte order (1 little-endian) and address radix (1 decimal).
    int LittleEndian() const { return littleEndian_; }
    void SetLittleEndian(int value) { littleEndian_ = value ? 1 : 0; }
    int DecimalAddress() const { return decimalAddress_; }
    void SetDecimalAddress(int value) { decimalAddress_ = value ? 1 : 0; }

    // Real-number cells: the width (at most 20) and the precision (below the width, kept in the settings).
    void SetFloatFormat(int width, int precision);
    int FloatWidth() const { return floatWidth_; }
    int FloatPrecision() const { return settings_.floatPrecision; }

    // The first nibble typed into a hex cell, -1 when none is pending.
    int PendingNibble() const { return pendingNibble_; }
    void SetPendingNibble(int value) { pendingNibble_ = value; }
    void ResetPendingNibble() { pendingNibble_ = -1; }
    // Where a search dialog marks the cursor, kNoDialogMark when not shown.
    uint64_t DialogCursorMark() const { return dialogCursorMark_; }
    void SetDialogCursorMark(uint64_t offset) { dialogCursorMark_ = offset; }

    // The data source settings, option flags and undo limit of the settings given to the store (negative
    // sizes as 0).
    void PassSettingsToStore();
    // The same at start, with the recent files.
    void ApplyDataSourceSettings();
    // The live state copied back into the settings before they are written.
    void CollectSettings();

private:
    KivranSettings settings_;
    CDataStore store_;
    CKvrVMan symbols_;
    CDifferenceList differences_;
    CInstanceChannel channel_;
    CCopyBlock copyBlock_;
    CRowLayout layout_;
    std::array<int, 5> typeForSize_{{1, 1, 1, 4, 1}};
    int littleEndian_ = 1;
    int decimalAddress_ = 0;
    int floatWidth_ = 20;
    int pendingNibble_ = -1;
    uint64_t dialogCursorMark_ = kNoDialogMark;
};
