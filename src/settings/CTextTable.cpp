/*
 * Maps each TextId to a pair of built-in texts, Japanese and English. The language chosen with
 * SetLanguage is shared by every caller and picks which text Text returns. The table has one entry
 * per TextId, checked when compiling, and lookups past its end give an empty string.
 */
#include "settings/CTextTable.h"

namespace {

// One entry of the table, found by its position: the entry at index id belongs to that TextId.
struct TextPair {
    const char* japanese;
    const char* english;
};

// Table order follows TextId. Dialog labels carry the built-in Japanese texts of the dialogs.
const TextPair kTexts[] = {
    {"ファイル(&F)", "&File"},                                    // T_MENU_FILE
    {"編集(&E)", "&Edit"},                                        // T_MENU_EDIT
    {"移動/検索(&J)", "&Jump/Search"},                            // T_MENU_JUMP
    {"表示(&D)", "&View"},                                        // T_MENU_VIEW
    {"設定(&O)", "&Option"},                                      // T_MENU_OPTION
    {"マクロ（&M)", "&Macro"},                                    // T_MENU_MACRO
    {"ヘルプ(&H)", "&Help"},                                      // T_MENU_HELP
    {"新規作成(&N)", "&New"},                                     // T_NEW
    {"開く(&O)", "&Open"},                                        // T_OPEN
    {"上書き保存(&S)", "&Save"},                                  // T_SAVE
    {"名前を付けて保存(&A)", "Save &As"},                         // T_SAVE_AS
    {"シンボル再読み込み(&R)", "&Reload Symbol"},                 // T_RELOAD_SYMBOL
    {"シンボル読み込み(&L)", "&Load Symbol"},                     // T_LOAD_SYMBOL
    {"印刷(&P)", "&Print"},                                       // T_PRINT
    {"印刷プレビュー(&V)", "Print Pre&View"},                     // T_PRINT_PREVIEW
    {"プリンタの設定(&T)", "Printer Se&tting"},                   // T_PRINTER_SETTING
    {"終了(&X)", "e&Xit"},                                        // T_EXIT
    {"書き込み(&W)", "&Write"},                                   // T_WRITE
    {"切り取り(&T)", "Cu&t"},                                     // T_CUT
    {"コピー(&C)", "&Copy"},                                      // T_COPY
    {"貼り付け(&P)", "&Paste"},                                   // T_PASTE
    {"アンドゥ(&U)", "&Undo"},                                    // T_UNDO
    {"リドゥ(&R)", "&Redo"},                                      // T_REDO
    {"すべて選択(&A)", "Select &All"},                            // T_SELECT_ALL
    {"指定アドレスへ移動(&J)", "&Jump to"},                       // T_JUMP_TO
    {"先頭へ移動(&T)", "Jump &Top"},                              // T_JUMP_TOP
    {"末尾へ移動(&E)", "Jump &End"},                              // T_JUMP_END
    {"マーク設定/解除(&M)", "Add/Remove &Mark"},                  // T_ADD_REMOVE_MARK
    {"次のマーク(&N)", "&Next Mark"},                             // T_NEXT_MARK
    {"前のマーク(&P)", "&Prev Mark"},                             // T_PREV_MARK
    {"全マーク解除(&A)", "Remove &All Mark"},                     // T_REMOVE_ALL_MARK
    {"検索(&S)", "&Search"},                                      // T_SEARCH
    {"後方検索(&B)", "&Backward Search"},                         // T_BACKWARD_SEARCH
    {"前方検索(&F)", "&Forward Search"},                          // T_FORWARD_SEARCH
    {"置換(&R)", "&Replace"},                                     // T_REPLACE
    {"シンボル検索(&Y)", "s&Ymbol Search"},                       // T_SYMBOL_SEARCH
    {"シンボル前検索", "Symbol Backward Search"},                 // T_SYMBOL_BACKWARD_SEARCH
    {"シンボル後検索", "Symbol Forward Search"},                  // T_SYMBOL_FORWARD_SEARCH
    {"オフセットジャンプ(&O)", "&Offset Jump"},                   // T_OFFSET_JUMP
    {"1バイト絶対", "1byte Abs"},                                 // T_1BYTE_ABS
    {"2バイト絶対", "2byte Abs"},                                 // T_2BYTE_ABS
    {"4バイト絶対", "4byte Abs"},                                 // T_4BYTE_ABS
    {"1バイト相対", "1byte Relative"},                            // T_1BYTE_RELATIVE
    {"2バイト相対", "2byte Relative"},                            // T_2BYTE_RELATIVE
    {"4バイト相対", "4byte Relative"},                            // T_4BYTE_RELATIVE
    {"他のKIVRANと比較(&C)", "&Compare another KIVRAN"},          // T_COMPARE_ANOTHER
    {"不一致データを解除(&D)", "Reset &defferent data"},          // T_RESET_DIFFERENT
    {"次の不一致データ(&H)", "Jump to next different data"},      // T_NEXT_DIFFERENT
    {"バイトオーダー", "Byte Order"},                             // T_BYTE_ORDER
    {"リトルエンディアン(&L)", "&Little Endian"},                 // T_LITTLE_ENDIAN
    {"ビッグエンディアン(&B)", "&Big Endian"},                    // T_BIG_ENDIAN
    {"アドレス", "Address"},                                      // T_ADDRESS_MENU
    {"16進(&H)", "&Hex"},                                         // T_HEX_ADDRESS
    {"10進(&D)", "&Dec"},                                         // T_DEC_ADDRESS
    {"文字セット", "Character set"},                              // T_CHARACTER_SET
    {"Shift-JIS", "ASCII"},                                       // T_CHARSET_SJIS
    {"Unicode", "Unicode"},                                       // T_CHARSET_UNICODE
    {"ツールバー(&T)", "&ToolBar"},                               // T_TOOLBAR
    {"数値バー(&N)", "&NumericBar"},                              // T_NUMERICBAR
    {"ステータスバー(&S)", "&StatusBar"},                         // T_STATUSBAR
    {"2画面表示(&2)", "&2-Window"},                               // T_2_WINDOW
    {"画面切り替え(&C)", "&Change Window"},                       // T_CHANGE_WINDOW
    {"オプション(&O)", "&Option"},                                // T_OPTION
    {"高速入力(&H)", "Fast &Input"},                              // T_FAST_INPUT
    {"マクロの実行(&E)", "&Execute Macro"},                       // T_EXECUTE_MACRO
    {"マクロヘルプ(&M)", "&Macro Help"},                          // T_MACRO_HELP
    {"ヘルプ(&H)", "&Help"},                                      // T_HELP
    {"バージョン情報(&V)", "&Version"},                           // T_VERSION
    {"サイズ", "Size"},                                           // T_GROUP_SIZE
    {"型", "Type"},                                               // T_GROUP_TYPE
    {"バージョン情報(KIVRAN)", "Version(KIVRAN)"},                // T_DLG_VERSION_TITLE
    {"アドレスジャンプ", "Jump Address"},                         // T_DLG_JUMP_ADDRESS
    {"アドレス指定", "Specify Address"},                          // T_DLG_SPECIFY_ADDRESS
    {"データ", "Data"},                                           // T_DLG_DATA
    {"アドレス", "Address"},                                      // T_DLG_ADDRESS
    {"ヘッダー", "Header"},                                       // T_DLG_HEADER
    {"選択", "Select"},                                           // T_DLG_SELECT
    {"マーク", "Mark"},                                           // T_DLG_MARK
    {"文字", "Char"},                                             // T_DLG_CHAR
    {"背景", "Back"},                                             // T_DLG_BACK
    {"フォント", "Font"},                                         // T_DLG_FONT
    {"浮動小数点の精度", "Precision of float"},                   // T_DLG_PRECISION_OF_FLOAT
    {"強調表示データ", "Strong Data"},                            // T_DLG_STRONG_DATA
    {"追加", "Add"},                                              // T_DLG_ADD
    {"削除", "Del"},                                              // T_DLG_DEL
    {"編集", "Edit"},                                             // T_DLG_EDIT
    {"相違データ", "Different data"},                             // T_DLG_DIFFERENT_DATA
    {"削除時に確認する", "Message on Delete"},                    // T_DLG_MESSAGE_ON_DELETE
    {"編集可能な最大ファイルサイズ", "Max File Size to Edit"},    // T_DLG_MAX_FILE_SIZE
    {"アンドゥ用最大メモリサイズ", "Max Undo Memory Size"},       // T_DLG_MAX_UNDO_SIZE
    {"レジストリを使う", "Use Registry"},                         // T_DLG_USE_REGISTRY
    {"マクロファイルのディレクトリ", "Macro File Directory"},     // T_DLG_MACRO_DIRECTORY
    {"参照", "Browse"},                                           // T_DLG_BROWSE
    {"マクロディレクトリの指定", "Select Macro Directory"},       // T_DLG_SELECT_MACRO_DIRECTORY
    {"ダイナミックマーク", "Dynamic Mark"},                       // T_DLG_DYNAMIC_MARK
    {"メインモード", "Main Mode"},                                // T_DLG_MAIN_MODE
    {"ファイル", "File"},                                         // T_DLG_FILE
    {"DLL", "DLL"},                                               // T_DLG_DLL
    {"メモリマップトファイル", "Memory Mapped File"},             // T_DLG_MEMORY_MAPPED_FILE
    {"更新周期", "Elapse Cycle"},                                 // T_DLG_ELAPSE_CYCLE
    {"DLLモード", "DLL Mode"},                                    // T_DLG_DLL_MODE
    {"DLLファイル名", "DLL Filename"},                            // T_DLG_DLL_FILENAME
    {"読み込み関数名", "Read Func Name"},                         // T_DLG_READ_FUNC_NAME
    {"書き込み関数名", "Write Func Name"},                        // T_DLG_WRITE_FUNC_NAME
    {"メモリサイズ", "Memory Size"},                              // T_DLG_MEMORY_SIZE
    {"シンボルファイル", "Symbole File"},                         // T_DLG_SYMBOL_FILE
    {"メモリマップトファイル名", "Memory Mapped File Name"},      // T_DLG_MMF_NAME
    {"ミューテックス名", "Mutex Name"},                           // T_DLG_MUTEX_NAME
    {"一般", "General"},                                          // T_DLG_GENERAL
    {"表示", "View"},                                             // T_DLG_VIEW
    {"重要", "Important"},                                        // T_DLG_IMPORTANT
    {"オプション", "Option"},                                     // T_DLG_OPTION
    {"データ入力", "Data Input"},                                 // T_DLG_DATA_INPUT
    {"入力モード", "Input Mode"},                                 // T_DLG_INPUT_MODE
    {"オフセット", "Offset"},                                     // T_DLG_OFFSET
    {"検索", "Search"},                                           // T_DLG_SEARCH
    {"検索データ", "Search Data"},                                // T_DLG_SEARCH_DATA
    {"データ型", "Data Type"},                                    // T_DLG_DATA_TYPE
    {"前方", "Forward"},                                          // T_DLG_FORWARD
    {"後方", "Backward"},                                         // T_DLG_BACKWARD
    {"先頭へ", "Jump Top"},                                       // T_DLG_JUMP_TOP
    {"末尾へ", "Jump End"},                                       // T_DLG_JUMP_END
    {"シンボル検索", "Search Symbol"},                            // T_DLG_SEARCH_SYMBOL
    {"シンボル名", "Symbol Name"},                                // T_DLG_SYMBOL_NAME
    {"大文字小文字を区別", "Caps"},                               // T_DLG_CAPS
    {"部分一致を許す", "Allow part match"},                       // T_DLG_ALLOW_PART_MATCH
    {"置換", "Replace"},                                          // T_DLG_REPLACE
    {"置換データ", "Replace Data"},                               // T_DLG_REPLACE_DATA
    {"すべて", "All"},                                            // T_DLG_ALL
    {"範囲内置換", "Part Rep"},                                   // T_DLG_PART_REP
    {"キー割り当て", "Keycode"},                                  // T_DLG_KEYCODE
    {"現在のキー", "Current keycode"},                            // T_DLG_CURRENT_KEYCODE
    {"強調表示データの追加/編集", "Add/Edit Strong Data"},        // T_DLG_ADD_EDIT_STRONG_DATA
    {"下位 <-> 上位", "Lower <-> Upper"},                         // T_DLG_LOWER_UPPER
    {"文字", "Text"},                                             // T_DLG_TEXT
    {"背景", "Background"},                                       // T_DLG_BACKGROUND
    {"最大4バイト", "Maximus 4 bytes"},                           // T_DLG_MAXIMUS_4_BYTES
    {"ワイルドカード * が使えます", "Wild card * is acceptable"}, // T_DLG_WILDCARD
    {"例", "Ex."},                                                // T_DLG_EX
    {"プレビュー", "Preview"},                                    // T_DLG_PREVIEW
    {"印刷", "Print"},                                            // T_DLG_PRINT
    {"次", "Next"},                                               // T_DLG_NEXT
    {"前", "Prev"},                                               // T_DLG_PREV
    {"ジャンプ", "Jump"},                                         // T_DLG_JUMP
    {"拡大", "Zoom in"},                                          // T_DLG_ZOOM_IN
    {"縮小", "Zoom out"},                                         // T_DLG_ZOOM_OUT
    {"レイアウト", "Layout"},                                     // T_DLG_LAYOUT
    {"行間", "Between line"},                                     // T_DLG_BETWEEN_LINE
    {"余白", "Margin"},                                           // T_DLG_MARGIN
    {"上", "top"},                                                // T_DLG_TOP
    {"下", "bottom"},                                             // T_DLG_BOTTOM
    {"左", "left"},                                               // T_DLG_LEFT
    {"右", "right"},                                              // T_DLG_RIGHT
    {"閉じる", "Close"},                                          // T_DLG_CLOSE
    {"ページジャンプ", "Page Jump"},                              // T_DLG_PAGE_JUMP
    {"先頭ページ", "Top page"},                                   // T_DLG_TOP_PAGE
    {"最終ページ", "Last page"},                                  // T_DLG_LAST_PAGE
    {"指定ページ", "Specified Page"},                             // T_DLG_SPECIFIED_PAGE
    {"アドレス(16進)", "Address (HEX)"},                          // T_DLG_ADDRESS_HEX
    {"他のKIVRANと比較", "Compare another KIVRAN"},               // T_DLG_COMPARE_ANOTHER
    {"開始位置", "Start position"},                               // T_DLG_START_POSITION
    {"先頭から", "From top"},                                     // T_DLG_FROM_TOP
    {"カーソル位置から", "From cursor"},                          // T_DLG_FROM_CURSOR
    {"色を付ける", "Put color"},                                  // T_DLG_PUT_COLOR
    {"他のKIVRANと比較中", "Comparing another KIVRAN"},           // T_DLG_COMPARING_ANOTHER
    {"ノンストップ", "Non stop"},                                 // T_DLG_NON_STOP
    {"16進", "HEX"},                                              // T_IN_HEX
    {"符号付き10進(1Byte)", "char"},                              // T_IN_CHAR
    {"符号なし10進(1Byte)", "unsigned char"},                     // T_IN_UCHAR
    {"符号付き10進(2Bytes)", "short"},                            // T_IN_SHORT
    {"符号なし10進(2Bytes)", "unsigned short"},                   // T_IN_USHORT
    {"符号付き10進(4Bytes)", "long"},                             // T_IN_LONG
    {"符号なし10進(4Bytes)", "unsigned long"},                    // T_IN_ULONG
    {"浮動小数点(4Bytes)", "float(4 bytes)"},                     // T_IN_FLOAT
    {"浮動小数点(8Byte)", "double(8 bytes)"},                     // T_IN_DOUBLE
    {"テキスト", "Text"},                                         // T_IN_TEXT
    {"ビット", "Bit"},                                            // T_IN_BIT
    {"上書き", "Overwite"},                                       // T_MODE_OVERWRITE
    {"挿入", "Insert"},                                           // T_MODE_INSERT
    {"中断", "STOP"},                                             // T_STOP
    {"ｶｰｿﾙ移動", "Cursor"},                                       // T_KEY_GROUP_CURSOR
    {"左", "Left"},                                               // T_KEY_LEFT
    {"右", "Right"},                                              // T_KEY_RIGHT
    {"上", "Up"},                                                 // T_KEY_UP
    {"下", "Down"},                                               // T_KEY_DOWN
    {"行先頭", "Line Home"},                                      // T_KEY_LINE_HOME
    {"行末尾", "Line End"},                                       // T_KEY_LINE_END
    {"前ページ", "Prev Page"},                                    // T_KEY_PREV_PAGE
    {"次ページ", "Next Page"},                                    // T_KEY_NEXT_PAGE
    {"2ページ表示", "2 Pages"},                                   // T_PREVIEW_2_PAGES
    {"1ページ表示", "1　Page"},                                   // T_PREVIEW_1_PAGE
    {"キャンセル", "Cancel"},                                     // T_CANCEL
    {"指定なし", "Not specified"},                                // T_NOT_SPECIFIED
    {"ファイルの読み込みができません。", "Cannot read file"},     // T_MSG_CANNOT_READ_FILE
    {"このファイルは使用中です。閲覧モードで開きます。",
     "This file is used by another process. Open it view mode"}, // T_MSG_FILE_IN_USE
    {"設定されている上限よりファイルサイズが大きいのでメモリーに転送しません。\n編集はできません。",
     "Size of this file is over Max specified in option. Open it view mode."}, // T_MSG_FILE_TOO_LARGE
    {"変な文字があります", "Find illegal charactor"},                          // T_MSG_ILLEGAL_CHARACTER
    {"文字数が多すぎます", "Too many charactor"},                              // T_MSG_TOO_MANY_CHARACTERS
    {"範囲を越えています", "Over range"},                                      // T_MSG_OVER_RANGE
    {"書き込みできませんでした。", "cannot write"},                            // T_MSG_CANNOT_WRITE
    {"削除しますか？", "Really delete it ?"},                                  // T_MSG_REALLY_DELETE
    {"メモリーが取得できませんでした。ごめん。", "Cannot allocate memory"},    // T_MSG_CANNOT_ALLOCATE
    {"初めて使う人は、GIFファイルかビットマップをドロップし、\nSYMBOLボタンをｸﾘｯｸしてみてね。\n面白いものが見"
     "えるよ。",
     "Drag & drop GIF or JPG file.\nYou will see miracle."}, // T_MSG_FIRST_START
    {"変更を保存しますか？", "Save changes ?"},              // T_MSG_SAVE_CHANGES
    {"ファイルの指定", "Select File"},                       // T_MSG_SELECT_FILE
    {"シンボルファイルの指定", "Select Symbol File"},        // T_MSG_SELECT_SYMBOL_FILE
    {"マクロファイルの指定", "Select Macro File"},           // T_MSG_SELECT_MACRO_FILE
    {"置換個数 : ", "Replaced : "},                          // T_MSG_REPLACED
    {"強調表示を削除します。: ", "Delete : "},               // T_MSG_DELETE_STRONG
    {"違いはありませんでした", "Found no difference"},       // T_MSG_NO_DIFFERENCE
    {"比較に失敗しました", "Fail to compare"},               // T_MSG_FAIL_TO_COMPARE
    {"変更が大きすぎてアンドゥの記録が取れません。この変更は元に戻せません。",
     "The change is too large to record for Undo. It cannot be undone."}, // T_MSG_UNDO_STEP_DROPPED
    {"選択範囲が大きすぎてコピーできません。", "The selection is too large to copy."}, // T_MSG_COPY_TOO_LARGE
    {"コピーしています...", "Copying..."},                                             // T_MSG_COPYING
    {"このファイルの復旧用のコピーがあります。開きますか？",
     "A recovery copy of this file exists. Open it?"}, // T_MSG_RECOVERY_OFFER
    {"ページにデータの行が入りません。印刷フォントかマージンを小さくしてください。",
     "No data row fits on the page. Make the print font or the margins smaller."}, // T_MSG_PAGE_NO_ROOM
    {"PDFファイルに印刷", "Print to PDF file"},                                    // T_MSG_PRINT_TO_PDF
    {"印刷できませんでした。", "Printing failed."},                                // T_MSG_PRINT_FAILED
    {"設定ファイル:", "Settings file:"},                                           // T_MSG_SETTINGS_FILE
    {"すべて検索(&L)", "Find A&ll"},                                               // T_FIND_ALL
    {"データインスペクタ(&I)", "Data &Inspector"},                                 // T_DATA_INSPECTOR
    {"マーク一覧(&K)", "Mar&k List"},                                              // T_MARK_LIST
    {"チェックサム(&H)", "C&hecksums"},                                            // T_CHECKSUMS
    {"ファイルと比較(&I)", "Compare with F&ile"},                                  // T_COMPARE_FILE
    {"形式を指定してコピー(&Y)", "Cop&y As"},                                      // T_COPY_AS
    {"C 配列(&C)", "&C Array"},                                                    // T_COPY_AS_C
    {"Python bytes(&P)", "&Python Bytes"},                                         // T_COPY_AS_PYTHON
    {"16進文字列(&H)", "&Hex String"},                                             // T_COPY_AS_HEX
    {"Base64(&B)", "&Base64"},                                                     // T_COPY_AS_BASE64
    {"検索結果(&R)", "Find &Results"},                                             // T_FIND_RESULTS
    {"内容から形式を判別する", "Detect format by content"},                        // T_DETECT_FORMAT

    // Texts of find all, checksums and compare with a file
    {"データ型:", "Data type:"},                                                   // T_TOOLS_DATA_TYPE
    {"値:", "Value:"},                                                             // T_TOOLS_VALUE
    {"中止しました。", "Cancelled."},                                              // T_TOOLS_CANCELLED
    {"すべて検索しています...", "Finding all..."},                                 // T_FIND_ALL_RUNNING
    {"見つかりませんでした。", "Not found."},                                      // T_FIND_ALL_NONE
    {"1,000,000 件で一覧を打ち切りました。", "The list stops at 1,000,000 hits."}, // T_FIND_ALL_LIMIT
    {"値を入力してください。", "Type a value to find."},                           // T_FIND_ALL_EMPTY_VALUE
    {"検索結果: %1 件", "Find Results: %1 hits"},                                  // T_FIND_RESULTS_TITLE
    {"オフセット", "Offset"},                                                      // T_FIND_RESULTS_OFFSET
    {"データ", "Bytes"},                                                           // T_FIND_RESULTS_BYTES
    {"チェックサム", "Checksums"},                                                 // T_CHECKSUMS_TITLE
    {"選択範囲 %1 バイト (%2 - %3)", "Selection of %1 bytes (%2 - %3)"},           // T_CHECKSUMS_SELECTION
    {"データ全体 %1 バイト", "Whole data of %1 bytes"},                            // T_CHECKSUMS_WHOLE
    {"コピー", "Copy"},                                                            // T_CHECKSUMS_COPY
    {"チェックサムを計算しています...", "Computing checksums..."},                 // T_CHECKSUMS_RUNNING
    {"データを読めませんでした。", "The data could not be read."},                 // T_CHECKSUMS_FAILED
    {"比較するファイル", "File to Compare With"},                                  // T_COMPARE_FILE_CHOOSE
    {"ファイルと比較しています...", "Comparing with the file..."},                 // T_COMPARE_FILE_RUNNING
    {"ファイルを読めません: %1", "Cannot read the file: %1"},         // T_COMPARE_FILE_UNREADABLE
    {"異なるバイト: %1 (%2 か所)", "Differing bytes: %1 (runs: %2)"}, // T_COMPARE_FILE_DIFFER
    {"サイズが異なります: データ %1 バイト、ファイル %2 バイト。",
     "The sizes differ: the data has %1 bytes, the file %2 bytes."}, // T_COMPARE_FILE_SIZES
    {"最初の %1 バイトだけを異なるデータとして表示します。",
     "Only the first %1 differing bytes are shown as different data."}, // T_COMPARE_FILE_PARTLY

    // Texts of the data inspector, the mark list and copy as code
    {"型", "Type"},                          // T_INSPECTOR_TYPE
    {"値", "Value"},                         // T_INSPECTOR_VALUE
    {"リトルエンディアン", "Little endian"}, // T_INSPECTOR_LITTLE
    {"ビッグエンディアン", "Big endian"},    // T_INSPECTOR_BIG
    {"オフセット", "Offset"},                // T_MARK_OFFSET
    {"名前", "Name"},                        // T_MARK_NAME
    {"ジャンプ(&J)", "&Jump"},               // T_MARK_JUMP
    {"名前の変更(&R)", "&Rename"},           // T_MARK_RENAME
    {"削除(&D)", "&Delete"},                 // T_MARK_REMOVE
    {"閉じる", "Close"},                     // T_MARK_CLOSE

    // Texts of format detection

    // Texts of the overview strip and the byte statistics
    {"概観(&V)", "Over&view"},                                                 // T_OVERVIEW
    {"統計(&A)", "St&atistics"},                                               // T_STATISTICS
    {"色の意味:", "Colours:"},                                                 // T_OVERVIEW_LEGEND
    {"ゼロ", "Zeros"},                                                         // T_OVERVIEW_CLASS_ZEROS
    {"0xFF の詰め物", "0xFF fill"},                                            // T_OVERVIEW_CLASS_FF
    {"テキスト", "Mostly printable text"},                                     // T_OVERVIEW_CLASS_TEXT
    {"低エントロピーのバイナリ", "Low-entropy binary"},                        // T_OVERVIEW_CLASS_LOW
    {"高エントロピー (圧縮・暗号化)", "High entropy (compressed, encrypted)"}, // T_OVERVIEW_CLASS_HIGH
    {"計算中", "Not computed yet"},                                            // T_OVERVIEW_PENDING
    {"ブロック %1 - %2  エントロピー %3 ビット/バイト  %4",
     "Block %1 - %2  entropy %3 bits/byte  %4"},                         // T_OVERVIEW_BLOCK
    {"統計", "Statistics"},                                              // T_STATISTICS_TITLE
    {"選択範囲 %1 バイト (%2 - %3)", "Selection of %1 bytes (%2 - %3)"}, // T_STATISTICS_SELECTION
    {"データ全体 %1 バイト", "Whole data of %1 bytes"},                  // T_STATISTICS_WHOLE
    {"エントロピー %1 ビット/バイト、異なる値 %2 種類",
     "Entropy %1 bits/byte, %2 distinct values"}, // T_STATISTICS_SUMMARY
    {"多い値:", "Most frequent:"},                // T_STATISTICS_FREQUENT
    {"バイト値の分布 (棒をクリックするとすべて検索)",
     "Byte values (click a bar to find all)"}, // T_STATISTICS_HISTOGRAM
    {"オフセットごとのエントロピー (クリックでジャンプ)",
     "Entropy over the offsets (click to jump)"},           // T_STATISTICS_ENTROPY_GRAPH
    {"PNG で保存(&S)...", "&Save as PNG..."},               // T_STATISTICS_SAVE_PNG
    {"統計を計算しています...", "Computing statistics..."}, // T_STATISTICS_RUNNING
    {"保存できませんでした: %1", "Cannot save: %1"},        // T_STATISTICS_SAVE_FAILED
    {"値 0x%1: %2 回", "Value 0x%1: %2 times"},             // T_STATISTICS_HISTOGRAM_TIP
    {"%1: %2 ビット/バイト", "%1: %2 bits/byte"},           // T_STATISTICS_GRAPH_TIP
    // Texts of the disassembly dock
    {"逆アセンブル(&M)", "Disasse&mbly"},      // T_DISASSEMBLY
    {"命令をコピー", "Copy Instructions"},     // T_DISASM_COPY
    {"アドレス", "Address"},                   // T_DISASM_ADDRESS
    {"バイト", "Bytes"},                       // T_DISASM_BYTES
    {"命令", "Instruction"},                   // T_DISASM_INSTRUCTION
    {"ベースアドレス:", "Base address:"},      // T_DISASM_BASE
    {"逆アセンブル - %1", "Disassembly - %1"}, // T_DISASM_TITLE
    {"逆アセンブル - %1 (コードセクション %2)",
     "Disassembly - %1 (code section at %2)"}, // T_DISASM_SECTION_TITLE
    // Texts of the daily tools: one hit
    {"検索結果: %1 件", "Find Results: %1 hit"},  // T_FIND_RESULTS_TITLE_ONE
    {"符号付き 8 ビット", "int8"},                // T_INSPECTOR_ROW_INT8
    {"符号なし 8 ビット", "uint8"},               // T_INSPECTOR_ROW_UINT8
    {"符号付き 16 ビット", "int16"},              // T_INSPECTOR_ROW_INT16
    {"符号なし 16 ビット", "uint16"},             // T_INSPECTOR_ROW_UINT16
    {"符号付き 32 ビット", "int32"},              // T_INSPECTOR_ROW_INT32
    {"符号なし 32 ビット", "uint32"},             // T_INSPECTOR_ROW_UINT32
    {"符号付き 64 ビット", "int64"},              // T_INSPECTOR_ROW_INT64
    {"符号なし 64 ビット", "uint64"},             // T_INSPECTOR_ROW_UINT64
    {"単精度実数", "float"},                      // T_INSPECTOR_ROW_FLOAT
    {"倍精度実数", "double"},                     // T_INSPECTOR_ROW_DOUBLE
    {"2 進数", "binary"},                         // T_INSPECTOR_ROW_BINARY
    {"Shift-JIS", "Shift-JIS"},                   // T_INSPECTOR_ROW_SHIFT_JIS
    {"UTF-8", "UTF-8"},                           // T_INSPECTOR_ROW_UTF8
    {"Unix 時刻", "Unix time"},                   // T_INSPECTOR_ROW_UNIX_TIME
    {"Windows ファイル時刻", "Windows FILETIME"}, // T_INSPECTOR_ROW_FILETIME
    // Texts of editing files read from disk
    {"ディスクから読むファイルも編集する", "Edit files read from disk"}, // T_DLG_EDIT_DIRECT
    // Texts of another process's memory
    {"プロセスを開く(&C)...", "Open Pro&cess..."},                  // T_OPEN_PROCESS
    {"プロセスを開く", "Open Process"},                             // T_OPEN_PROCESS_TITLE
    {"絞り込み(&F):", "&Filter:"},                                  // T_OPEN_PROCESS_FILTER
    {"PID", "PID"},                                                 // T_OPEN_PROCESS_PID
    {"名前", "Name"},                                               // T_OPEN_PROCESS_NAME
    {"ユーザー", "User"},                                           // T_OPEN_PROCESS_USER
    {"コマンドライン", "Command line"},                             // T_OPEN_PROCESS_COMMAND
    {"プログラムを実行(&U)...", "R&un Program..."},                 // T_RUN_PROGRAM
    {"プログラムを起動できません: ", "Cannot start the program: "}, // T_RUN_PROGRAM_FAILED
    {"領域(&G)", "Re&gions"},                                       // T_REGIONS
    {"メモリー領域", "Memory Regions"},                             // T_REGIONS_TITLE
    {"開始", "Start"},                                              // T_REGIONS_START
    {"終了", "End"},                                                // T_REGIONS_END
    {"属性", "Perms"},                                              // T_REGIONS_PERMISSIONS
    {"ファイル内オフセット", "File offset"},                        // T_REGIONS_OFFSET
    {"パス", "Path"},                                               // T_REGIONS_PATH
    // Texts of the watch on the open file
    {"%1 が他のプログラムによって変更されました。編集したデータはまだ保存されていません。\n\n"
     "はい: 編集したデータを別の名前で保存してから、ファイルを読み直します。\n"
     "いいえ: ファイルを読み直します (編集は失われます)。\n"
     "キャンセル: 編集を残します (ファイルは開いたときの内容のまま読まれます)。",
     "%1 was changed by another program, and the data has unsaved edits.\n\n"
     "Yes: save the edited data under another name, then reload the file.\n"
     "No: reload the file (the edits are lost).\n"
     "Cancel: keep the edits (the file is read as it was when opened)."}, // T_WATCH_ASK_EDITS
    {"%1 "
     "が他のプログラムによってその場で書き換えられました。未保存の編集はこのファイルのバイトを参照しているた"
     "め、"
     "安全に残すことも、編集したデータを正確に保存することもできません。\n\n"
     "はい: ファイルを読み直します (編集は失われます)。\n"
     "いいえ: 書き換えられたファイルの上に編集を残します。",
     "%1 was changed in place by another program. The unsaved edits refer to bytes of that file, so they "
     "cannot be kept safely, and the edited data can no longer be saved exactly.\n\n"
     "Yes: reload the file (the edits are lost).\n"
     "No: keep the edits over the changed file."},         // T_WATCH_ASK_UNSAFE
    {"編集したデータの保存先", "Save the edited data as"}, // T_WATCH_SAVE_TITLE
    {"ディスクから読み直す(&D)", "Reloa&d from Disk"},     // T_RELOAD_FILE
    {"%1 をディスクから読み直しますか? 未保存の編集は失われます。",
     "Reload %1 from disk? The unsaved edits are lost."},          // T_RELOAD_DISCARDS_EDITS
    {"(読めない %1 バイト除く)", "(%1 unreadable bytes skipped)"}, // T_CHECKSUMS_SKIPPED
};

// A text id without its pair would read past the table.
static_assert(sizeof(kTexts) / sizeof(kTexts[0]) == T_TEXT_COUNT, "one text pair per TextId");

// Shared by every caller of Text without a language: 0 selects Japanese, 1 English.
int g_language = 0;

} // namespace

int CTextTable::Language() {
    return g_language;
}

void CTextTable::SetLanguage(int language) {
    // Any value other than 1 selects Japanese, so 2 or -1 act as 0.
    g_language = language == 1 ? 1 : 0;
}

std::string CTextTable::Text(TextId id) {
    // Follows whichever language was last set, so the same id can give different texts before and
    // after SetLanguage.
    return Text(id, g_language);
}

std::string CTextTable::Text(TextId id, int language) {
    // Ids outside the table, including T_TEXT_COUNT itself, give an empty string instead of
    // reading past the end.
    if (id < 0 || id >= T_TEXT_COUNT) {
        return std::string();
    }
    // Only language 1 gives English; every other value gives Japanese. The text is copied into a
    // new std::string on each call.
    return language == 1 ? kTexts[id].english : kTexts[id].japanese;
}

std::string CTextTable::English(TextId id) {
    // Always English, whatever language is currently set.
    return Text(id, 1);
}
