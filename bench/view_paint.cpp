// Painting and scrolling of the data area: a full repaint of a 1920 x 1080 area must stay well inside one
// 60 Hz frame (16.7 ms), in the SYMBOL view as in the others.
#include "app/CEditorWindow.h"
#include "binding/CKvrVMan.h"
#include "settings/KivranSettings.h"
#include "uikit/CFontFace.h"
#include "uikit/CUserPrompt.h"
#include "view/CDataPainter.h"
#include "view/CDataView.h"
#include "view/CMainFrame.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Makes the one application object on first call. argc and argv are static because QApplication
// keeps references to them, and they must stay valid for its whole life.
QApplication& App() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    // The platform is chosen when QApplication is constructed, so this must come before it. The
    // last argument 0 keeps a QT_QPA_PLATFORM already set in the environment; only when none is
    // set does the run use offscreen, which needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Never destroyed: the application must outlive everything Qt tears down at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Message boxes would wait for a user; the benchmark has none.
class SilentPrompt : public CUserPrompt {
public:
    // Drops the message, so a message box shown during the page-down run cannot block the timing.
    void Message(QWidget*, const QString&) override {}
};

// Builds the paint inputs for one layout, chosen by size and type index, on a 1920 x 1080 area
// with the display font's metrics. It fills only pane 0 with as many bytes as its rows need, then
// times one full PaintAll of the image per iteration.
void FullRepaint(benchmark::State& state, int sizeIndex, int typeIndex) {
    App();
    const KivranSettings settings;
    PaintInputs in;
    in.font = CFontFace::Display(settings.displayFont);
    QFontMetrics fm(in.font);
    in.geometry.width = 1920;
    in.geometry.height = 1080;
    in.geometry.charHeight = fm.height();
    in.geometry.hexCharWidth = fm.horizontalAdvance('0');
    in.geometry.maxCharWidth = fm.horizontalAdvance('W');
    in.geometry.addressDigits = 7;
    in.layout.Set(sizeIndex, typeIndex, 20);
    in.textColor = settings.textColor;
    in.bkColor = settings.bkColor;
    in.dataSize = 10000000;
    // The painter gets pointers to these empty lists, so there are no marks and no differences to
    // draw. The vectors must outlive the timing loop.
    std::vector<uint64_t> noMarks;
    std::vector<uint32_t> none;
    in.marks = &noMarks;
    in.sortedDiffs = &none;
    PaneView views[2];
    views[0].rows = in.geometry.PaneRows(0);
    // 16 bytes for each visible row. The pattern i * 37 + 11 wraps at 256 (i = 0 gives 11, i = 1
    // gives 48, i = 7 gives 270 - 256 = 14), so neighbouring cells differ.
    views[0].bytes.resize(static_cast<size_t>(views[0].rows) * 16);
    for (size_t i = 0; i < views[0].bytes.size(); ++i) {
        views[0].bytes[i] = static_cast<unsigned char>(i * 37 + 11);
    }
    views[0].count = views[0].bytes.size();
    QImage image(1920, 1080, QImage::Format_RGB32);
    CDataPainter painter;
    for (auto _ : state) {
        painter.PaintAll(image, in, views);
        // Keeps the painted pixels observable, so the painting cannot be optimised away.
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["rows"] = views[0].rows;
}

void BM_FullRepaint1ByteHex(benchmark::State& state) {
    FullRepaint(state, 0, 1);
}
void BM_FullRepaint4BytesFloat(benchmark::State& state) {
    FullRepaint(state, 2, 4);
}

// The SYMBOL view over 100 000 symbol rows (arrays of 1-, 2-, 4- and 8-byte elements in turn, one row each),
// scrolled to the middle, beside the same full repaint of the 1BYTE HEX view over the same bytes.
constexpr uint64_t kSymbolRows = 100000;

// Builds the symbol table once and never frees it, so each benchmark reuses it. Row i takes the
// type and element count at i % 4; for example, i = 5 declares "field5" as 8 shorts.
CKvrVMan& HundredThousandRows() {
    static CKvrVMan* symbols = [] {
        auto* table = new CKvrVMan;
        const char* const types[4] = {"char", "short", "long", "double"};
        const int64_t counts[4] = {16, 8, 4, 2};
        table->SetBindNext(1);
        for (uint64_t i = 0; i < kSymbolRows; ++i) {
            table->RegisterVariable(types[i % 4], "field" + std::to_string(i), counts[i % 4], 0, 0);
        }
        table->SetBindNext(0);
        return table;
    }();
    return *symbols;
}

// Sets up the same paint inputs as FullRepaint, over the 100 000-row symbol table, scrolled to the
// middle row.
void RepaintMiddle(benchmark::State& state, bool symbolView) {
    App();
    const KivranSettings settings;
    CKvrVMan& symbols = HundredThousandRows();
    PaintInputs in;
    in.font = CFontFace::Display(settings.displayFont);
    QFontMetrics fm(in.font);
    in.geometry.width = 1920;
    in.geometry.height = 1080;
    in.geometry.charHeight = fm.height();
    in.geometry.hexCharWidth = fm.horizontalAdvance('0');
    in.geometry.maxCharWidth = fm.horizontalAdvance('W');
    in.geometry.addressDigits = 7;
    in.layout.SetSymbols(&symbols);
    in.layout.Set(symbolView ? 4 : 0, 1, 20);
    in.geometry.nameColumnWidth =
        symbolView ? in.layout.NameChars() * in.geometry.maxCharWidth + in.geometry.hexCharWidth : 0;
    in.textColor = settings.textColor;
    in.bkColor = settings.bkColor;
    in.dataSize = symbols.GetNextOffset();
    std::vector<uint64_t> noMarks;
    std::vector<uint32_t> none;
    in.marks = &noMarks;
    in.sortedDiffs = &none;
    PaneView views[2];
    PaneView& view = views[0];
    view.rows = in.geometry.PaneRows(0);
    // Scrolls to half of the layout's total rows. The buffer then runs from the start of that row
    // to the end of the last visible row, so every painted cell has bytes behind it.
    view.topRow = in.layout.TotalRows(in.dataSize) / 2;
    view.firstOffset = in.layout.Row(view.topRow).start;
    view.bytes.resize(in.layout.Row(view.topRow + view.rows - 1).End() - view.firstOffset);
    for (size_t i = 0; i < view.bytes.size(); ++i) {
        view.bytes[i] = static_cast<unsigned char>(i * 37 + 11);
    }
    view.count = view.bytes.size();
    // Puts the cursor and a collapsed selection at the top-left offset.
    view.selection.cursor = view.selection.selAnchor = view.selection.selEnd = view.firstOffset;
    QImage image(1920, 1080, QImage::Format_RGB32);
    CDataPainter painter;
    for (auto _ : state) {
        painter.PaintAll(image, in, views);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["rows"] = view.rows;
}

void BM_FullRepaintSymbol100kRows(benchmark::State& state) {
    RepaintMiddle(state, true);
}
void BM_FullRepaintSymbol100kRows_Baseline(benchmark::State& state) {
    RepaintMiddle(state, false);
}

// Writes a 10 MiB file, ten 1 MiB blocks of 0x5A, into a temporary directory that is removed with
// dir. The window opens the file, and each iteration times 1000 page-down steps starting from row
// 0.
void BM_PageDown1000Steps10MB(benchmark::State& state) {
    App();
    QTemporaryDir dir;
    const QString path = dir.path() + "/big.bin";
    {
        std::ofstream out(path.toStdString(), std::ios::binary);
        std::string block(1 << 20, '\x5A');
        for (int i = 0; i < 10; ++i) {
            out << block;
        }
    }
    SilentPrompt prompt;
    CEditorWindow window(&prompt);
    CMainFrame& frame = window.Frame();
    frame.Settings().optionFlags = 2;
    frame.Settings().maxFileSizeForMemory = 100000000;
    window.Create();
    frame.resize(1920, 1080);
    frame.show();
    frame.OpenFile(path, false);
    // Handles the events queued by showing the window and opening the file before timing starts.
    QApplication::processEvents();
    for (auto _ : state) {
        frame.DataView()->ScrollToRow(0, 0);
        for (int i = 0; i < 1000; ++i) {
            frame.DataView()->PageKey(true);
        }
        benchmark::DoNotOptimize(frame.DataView()->TopRow(0));
    }
    frame.Store().SetModified(0);
}

} // namespace

BENCHMARK(BM_FullRepaint1ByteHex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRepaint4BytesFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRepaintSymbol100kRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRepaintSymbol100kRows_Baseline)->Unit(benchmark::kMillisecond);
// A single iteration, because each run drives the whole window through 1000 scrolls.
BENCHMARK(BM_PageDown1000Steps10MB)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
