/*
 * Maps each data-source message code to its UTF-8 text for the message box, and builds a notice's
 * full text by appending its argument.
 */
#include "data/DataMessage.h"

std::string DataMessageText(DataMessage message, int language) {
    // Any language value other than 1, not only 0, gets the Japanese text.
    bool english = language == 1;
    switch (message) {
    case DataMessage::CannotReadFile:
        return english ? "Cannot read file" : "ファイルの読み込みができません。";
    case DataMessage::FileInUseViewMode:
        return english ? "This file is used by another process. Open it view mode"
                       : "このファイルは使用中です。閲覧モードで開きます。";
    case DataMessage::FileTooLargeViewMode:
        return english ? "Size of this file is over Max specified in option. Open it view mode."
                       : "設定されている上限よりファイルサイズが大きいのでメモリーに転送しません。\n編集はで"
                         "きません。";
    case DataMessage::CannotWrite:
        return english ? "cannot write" : "書き込みできませんでした。";
    case DataMessage::FailToLoadDll:
        // The library messages read the same in both languages.
        return "Fail to Load DLL:";
    case DataMessage::FailToLoadFunction:
        return "Fail to Load Function:";
    case DataMessage::SaveStopped:
        return english ? "The save was stopped. The file is unchanged."
                       : "保存を中止しました。ファイルは変更されていません。";
    }
    // Reached only for a value outside the listed codes; the result is then an empty text.
    return std::string();
}

std::string DataNoticeText(const DataNotice& notice, int language) {
    // No separator is added: FailToLoadDll with argument "a.dll" gives "Fail to Load DLL:a.dll".
    return DataMessageText(notice.message, language) + notice.argument;
}
