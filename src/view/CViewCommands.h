#pragma once

class CCommandTable;
class IViewCommandsHost;

// The commands of the view: the split into two panes and the change between them, byte order, address radix,
// character set and the cursor keys.
class CViewCommands {
public:
    explicit CViewCommands(IViewCommandsHost& host);

    void RegisterCommands(CCommandTable& table);

    void SetDecimalAddress(int value);
    void SetCharSet(int value);

private:
    void RegisterFormatCommands(CCommandTable& table);
    void RegisterCursorCommands(CCommandTable& table);

    IViewCommandsHost& host;
};
