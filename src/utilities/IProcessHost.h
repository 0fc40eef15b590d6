#pragma once

class CDataStore;
class QString;
class QWidget;

// What opening another process's memory needs from the window: the data, the language, a dialog parent, a
// message box, the "Save changes ?" question before the data is replaced, and a fresh look once it was.
class IProcessHost {
public:
    virtual ~IProcessHost() = default;

    virtual CDataStore& ProcessData() = 0;
    virtual int Language() const = 0;
    virtual QWidget* DialogParent() = 0;
    virtual void ShowMessage(const QString& text) = 0;
    // The program Run Program starts; empty when the user cancelled.
    virtual QString ChooseProgram() = 0;
    // False when the user keeps the present data.
    virtual bool MayReplaceData() = 0;
    // The title, the bars and the view after the data became the process's; the refresh timer runs.
    virtual void AfterProcessOpened() = 0;
};
