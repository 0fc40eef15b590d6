#include "options/COptionController.h"

#include "data/CDataStore.h"
#include "data/DataMessage.h"
#include "options/COptionSheet.h"
#include "session/CDifferenceList.h"
#include "session/CEditorSession.h"
#include "settings/CTextTable.h"
#include "settings/CommandIds.h"
#include "settings/KivranSettings.h"
#include "uikit/CCommandTable.h"
#include "uikit/IOptionHost.h"

#include <QDialog>

COptionController::COptionController(IOptionHost& window) : host(window) {
    sheetRunner = [](COptionSheet& sheet) { return sheet.exec(); };
}

COptionValues COptionController::CurrentValues() const {
    COptionValues values = COptionValues::FromSettings(host.Settings());
    // The font's description as it is in use: the face shown may differ from the one stored.
    values.font.faceName = LogFont::FitFaceName(host.DisplayFont().family().toStdString());
    return values;
}

void COptionController::RegisterCommands(CCommandTable& table) {
    table.Register(ID_OPTION, [this] { OnOption(); });
}

void COptionController::OnOption() {
    COptionSheet sheet(CurrentValues(), host.Prompt(), host.DialogWindow());
    QObject::connect(&sheet, &COptionSheet::HelpRequested, host.DialogWindow(), [this] { host.ShowHelp(); });
    if (sheetRunner(sheet) != QDialog::Accepted) {
        return;
    }
    Apply(sheet.Values());
}

void COptionController::Apply(const COptionValues& v) {
    KivranSettings& s = host.Settings();
    const int previousMode = host.Store().Mode();

    // 1. Colours and the display font, measured again.
    s.textColor = v.textColor;
    s.bkColor = v.bkColor;
    s.displayFont = v.font;
    host.SetDisplayFont(s.displayFont);

    // 2. The data source's settings.
    s.mode = v.mode;
    s.dllFileName = v.dllFileName;
    s.readFuncName = v.readFuncName;
    s.writeFuncName = v.writeFuncName;
    s.dllMemorySize = v.dllMemorySize;
    s.dllSymbolFile = v.dllSymbolFile;
    s.mmfName = v.mmfName;
    s.mutexName = v.mutexName;
    s.mmfMemorySize = v.mmfMemorySize;
    s.mmfSymbolFile = v.mmfSymbolFile;
    s.elapse = v.elapse;

    // 3. The size limits; the undo history takes its new limit.
    s.maxFileSizeForMemory = v.maxFileSizeForMemory;
    s.maxUndoSize = v.maxUndoSize;

    // 4. Option bits, the store of the settings, the macro directory and the strong data.
    s.optionFlags &= ~(COptionValues::kNoDeleteQuestion | COptionValues::kDynamicMarkOff);
    if (!v.messageOnDelete) {
        s.optionFlags |= COptionValues::kNoDeleteQuestion;
    }
    if (!v.dynamicMark) {
        s.optionFlags |= COptionValues::kDynamicMarkOff;
    }
    s.useRegistry = v.useRegistry;
    s.macroDir = v.macroDir;
    s.detectFormat = v.detectFormat ? 1 : 0;
    s.editDirect = v.editDirect ? 1 : 0;
    s.strongData = v.strongData;
    PassSettingsToStore();
    host.ShowUndoPane();

    // 5. and 6. The source attached again for the chosen mode; marks and different data go with a change.
    AttachSource(previousMode);

    // 7. The float formats.
    host.SetFloatFormat(host.FloatWidth(), v.floatPrecision);

    // 8. The key table and the accelerators.
    if (v.keyTableChanged) {
        s.keyTable = v.keyTable;
        host.BuildAccelerators();
    }

    // 9. Menus and the size and type bar in the language, with the keys' names.
    const bool languageChanged = v.language != CTextTable::Language();
    if (languageChanged || v.keyTableChanged) {
        s.language = v.language == 1 ? 1 : 0;
        CTextTable::SetLanguage(s.language);
        host.ApplyLanguage();
    }

    // 10. Everything drawn again.
    host.RefreshStatus();
    host.RelayoutView();
}

void COptionController::PassSettingsToStore() {
    host.Session().PassSettingsToStore();
}

void COptionController::AttachSource(int previousMode) {
    KivranSettings& s = host.Settings();
    CDataStore& store = host.Store();
    const bool modeChanged = s.mode != previousMode;
    // Different data stays meaningful while the source stays the same.
    const CDifferenceList kept = host.Differences();
    if (s.mode == CDataStore::kModeFile) {
        host.StopRefreshTimer();
        // A library left loaded by an earlier DLL mode is let go; a file-mode buffer is never touched.
        if (modeChanged || store.Library().IsLoaded()) {
            host.ShowOutcome(store.AttachSource(CDataStore::kModeFile));
        }
    } else {
        if (s.mode == CDataStore::kModeSharedMemory) {
            s.insertMode = 0;
        }
        host.ShowOutcome(store.AttachSource(s.mode));
        host.StartRefreshTimer();
        host.RunSourceSymbolFile();
    }
    if (modeChanged) {
        store.ClearMarks();
        host.Differences().Clear();
    } else {
        host.Differences() = kept;
    }
}
