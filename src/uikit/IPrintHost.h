#pragma once

class CDataStore;
class CRowLayout;
class CUserPrompt;
struct KivranSettings;
class QWidget;

// What the printing commands need from the main window: the data and how it is shown now, the settings that
// hold the print options, the user prompt, the window that parents the dialogs and the preview, and a way to
// run a command as the window's menu would.
class IPrintHost {
public:
    virtual ~IPrintHost() = default;

    virtual CDataStore& Store() = 0;
    virtual KivranSettings& Settings() = 0;
    virtual CUserPrompt& Prompt() = 0;
    // Parent of the dialogs and the preview; brought back to the front when the preview closes.
    virtual QWidget* DialogWindow() = 0;

    // Display state: the row layout, byte order (1 little-endian), address radix (1 decimal) and the width
    // and precision of real numbers.
    virtual const CRowLayout& Layout() const = 0;
    virtual int LittleEndian() const = 0;
    virtual int DecimalAddress() const = 0;
    virtual int FloatWidth() const = 0;
    virtual int FloatPrecision() const = 0;

    // Runs a command as its menu item would (nothing while a script runs).
    virtual void OnCommand(int command) = 0;
};
