/*
 * Tests CWindowScriptHost, which connects script runs to the frame window, on top of
 * FrameFixture's frame, recording prompt and data helpers. Message boxes and input requests must
 * go through the fixture's prompt, with their text converted from code page 932 to Unicode, and
 * the clipboard must convert text in both directions. A RunScope shows a progress bar over the
 * data area's top row for as long as the scope lives. While that bar exists, Progress dispatches
 * pending window events: Esc aborts the CFlowManager given to SetRunning, and keys and close
 * requests are dropped. Complete CScriptRun runs check the bar's value during a run and that Esc
 * stops both long symbol files and endless macros.
 */
#include "FrameFixture.h"

#include "binding/CScriptRun.h"
#include "engine/CFlowManager.h"
#include "view/CWindowScriptHost.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTimer>

namespace {

// Each test gets a new host built on the fixture's frame, so no bar or running flow carries over
// between tests.
class WindowScriptHostTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        host = std::make_unique<CWindowScriptHost>(*frame);
    }
    // The host is reset before the base teardown, so it is gone before the frame it was given in
    // SetUp is torn down.
    void TearDown() override {
        host.reset();
        FrameFixture::TearDown();
    }

    // Posting queues the event instead of delivering it, so it waits until something dispatches
    // the queue, such as a Progress call or processEvents; the queue owns the event.
    static void Post(QObject* receiver, QEvent::Type type, Qt::Key key, const QString& text = QString()) {
        QCoreApplication::postEvent(receiver, new QKeyEvent(type, key, Qt::NoModifier, text));
    }
    // The colour of the bar's image at a fraction of its width, halfway down.
    static QRgb BarColourAt(QProgressBar* bar, double fraction) {
        // grab renders what is painted rather than reading the value property, so the sample shows
        // the drawn fill; on a 400-pixel-wide bar, fraction 0.15 samples column 60.
        QImage image = bar->grab().toImage();
        return image.pixel(static_cast<int>(image.width() * fraction), image.height() / 2);
    }

    std::unique_ptr<CWindowScriptHost> host;
};

// The prompt's answer comes back unchanged, and the caption and style pass through as given; only
// the message text is converted.
TEST_F(WindowScriptHostTest, MessageBoxGoesThroughThePromptInUnicodeAndReturnsItsNumber) {
    prompt.boxAnswer = 7;
    EXPECT_EQ(host->MessageBox("\x82\xA0 text", "KIVRAN", 0x24), 7);
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes[0].text, QString::fromUtf8("あ text"));
    EXPECT_EQ(prompt.boxes[0].caption, "KIVRAN");
    EXPECT_EQ(prompt.boxes[0].style, 0x24u);
}

TEST_F(WindowScriptHostTest, InputDataGoesThroughThePromptInTheUiLanguage) {
    prompt.inputAnswer = "42";
    std::string text = "0";
    // The initial text and value type reach the prompt unchanged, and the prompt records 1 as the
    // language.
    ASSERT_TRUE(host->InputData("\x90\x94", "Title", 5, text)); // 数
    EXPECT_EQ(text, "42");
    ASSERT_EQ(prompt.inputs.size(), 1u);
    EXPECT_EQ(prompt.inputs[0].prompt, QString::fromUtf8("数"));
    EXPECT_EQ(prompt.inputs[0].title, "Title");
    EXPECT_EQ(prompt.inputs[0].valueType, 5);
    EXPECT_EQ(prompt.inputs[0].language, 1);
    EXPECT_EQ(prompt.inputs[0].initialText, "0");

    // A refused dialog returns false and leaves the caller's text as it was.
    prompt.inputAccepted = false;
    EXPECT_FALSE(host->InputData("p", "t", 9, text));
    EXPECT_EQ(text, "42");
}

TEST_F(WindowScriptHostTest, ClipboardCarriesPlainTextConvertedFromAndToCodePage932) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(host->CopyText("AB\x82\xA0"));
    EXPECT_EQ(clipboard->text(), QString::fromUtf8("ABあ"));

    clipboard->setText(QString::fromUtf8("いC"));
    EXPECT_EQ(host->PasteText(), "\x82\xA2"
                                 "C");
    // A character with no code page 932 form comes back as a question mark, and an empty clipboard
    // gives an empty string.
    clipboard->setText(QString::fromUtf8("\xE2\x82\xAC")); // the euro sign has no code page 932 form
    EXPECT_EQ(host->PasteText(), "?");
    clipboard->clear();
    EXPECT_EQ(host->PasteText(), "");
}

TEST_F(WindowScriptHostTest, ProgressBarSpansTheTopRowOfTheDataAreaForTheRun) {
    Open(4096);
    // No bar exists until Begin creates it.
    EXPECT_EQ(View()->findChild<QProgressBar*>(), nullptr);
    host->Begin();
    QProgressBar* bar = host->ProgressBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), View());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->geometry(), QRect(0, 0, View()->width(), View()->Geometry().RowHeight()));
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);

    host->Progress(30);
    EXPECT_EQ(bar->value(), 30);
    // Fraction 0.15 falls inside the 30 % fill and 0.6 falls outside it; after Progress(90), the
    // 0.6 point must show the filled colour.
    const QRgb filled = BarColourAt(bar, 0.15);
    const QRgb empty = BarColourAt(bar, 0.6);
    EXPECT_NE(filled, empty) << "the bar shows the part done";
    host->Progress(90);
    EXPECT_EQ(BarColourAt(bar, 0.6), filled);

    // The bar is painted over the data area's top row (its rounded corners blend with what lies below).
    QImage area = View()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage barImage = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(barImage.height(), View()->Geometry().RowHeight());
    // A 2-pixel margin on each side is left out of the comparison because the rounded corners mix
    // with the data underneath.
    const QRect inside(2, 2, barImage.width() - 4, barImage.height() - 4);
    EXPECT_EQ(area.copy(inside), barImage.copy(inside));

    // The bar follows the view's new width only after the resize events have been processed.
    frame->resize(1000, 650);
    QApplication::processEvents();
    EXPECT_EQ(bar->geometry(), QRect(0, 0, View()->width(), View()->Geometry().RowHeight()));

    // End removes the bar from the view entirely rather than hiding it.
    host->End();
    EXPECT_EQ(host->ProgressBar(), nullptr);
    EXPECT_EQ(View()->findChild<QProgressBar*>(), nullptr);
}

// Leaving the scope removes the bar and forgets the running flow, so a later AbortRun finds
// nothing, returns false and leaves the flow alone.
TEST_F(WindowScriptHostTest, ScopeShowsTheBarForItsLifeAndForgetsTheRun) {
    CFlowManager flow;
    {
        CWindowScriptHost::RunScope scope(*host);
        host->SetRunning(&flow);
        EXPECT_NE(host->ProgressBar(), nullptr);
        EXPECT_EQ(host->Running(), &flow);
    }
    EXPECT_EQ(host->ProgressBar(), nullptr);
    EXPECT_EQ(host->Running(), nullptr);
    EXPECT_FALSE(host->AbortRun());
    EXPECT_EQ(flow.IsAborted(), 0);
}

// Everything queued before Progress is dispatched inside it: the timer fires, but the letter, the
// arrow key and the close event never reach the window. The data, cursor and visibility therefore
// stay unchanged, and the flow is not aborted.
TEST_F(WindowScriptHostTest, ProgressLetsEventsThroughWhereEscAbortsAndOtherInputIsDropped) {
    Open(Bytes{0x11, 0x22, 0x33, 0x44});
    CFlowManager flow;
    CWindowScriptHost::RunScope scope(*host);
    host->SetRunning(&flow);

    bool timerRan = false;
    QTimer::singleShot(0, frame, [&timerRan]() { timerRan = true; });
    Post(View(), QEvent::KeyPress, Qt::Key_A, "a");
    Post(View(), QEvent::KeyRelease, Qt::Key_A, "a");
    Post(View(), QEvent::KeyPress, Qt::Key_Right);
    QCoreApplication::postEvent(frame, new QCloseEvent);
    host->Progress(10);
    EXPECT_TRUE(timerRan) << "pending events are dispatched";
    EXPECT_EQ(flow.IsAborted(), 0);
    EXPECT_EQ(Data(), (Bytes{0x11, 0x22, 0x33, 0x44})) << "typing does not reach the data during a run";
    EXPECT_EQ(Cursor(), 0u);
    EXPECT_TRUE(frame->isVisible()) << "the window is not closed under a run";

    // Only Esc has an effect during dispatch, and it aborts the running flow.
    Post(View(), QEvent::KeyPress, Qt::Key_Escape);
    host->Progress(11);
    EXPECT_NE(flow.IsAborted(), 0);

    // Outside the dispatch the window takes keys as usual.
    Key(Qt::Key_Right);
    EXPECT_EQ(Cursor(), 1u);
}

// Without a bar, Progress dispatches nothing, so the queued Esc waits and the flow runs on;
// AbortRun still aborts it directly. The final processEvents drains that Esc before teardown.
TEST_F(WindowScriptHostTest, ProgressWithoutABarDispatchesNothing) {
    CFlowManager flow;
    host->SetRunning(&flow);
    Post(View(), QEvent::KeyPress, Qt::Key_Escape);
    host->Progress(50);
    EXPECT_EQ(flow.IsAborted(), 0);
    EXPECT_TRUE(host->AbortRun()) << "Esc from the window itself still stops the run";
    EXPECT_NE(flow.IsAborted(), 0);
    QApplication::processEvents();
}

// Each of the 250 one-byte declarations covers one of 1000 bytes, so the bar reads 25 when the
// MessageBox prompt opens. duringQuestion samples the bar from inside that prompt.
TEST_F(WindowScriptHostTest, ARealRunShowsTheBarWhileItRunsWithItsProgress) {
    Open(1000);
    std::string text;
    for (int i = 0; i < 250; ++i) {
        text += "$char c" + std::to_string(i) + ";\n";
    }
    text += "MessageBox(\"half\");\n";
    const std::string path = env.exeDir + "/run.sym";
    TestEnvironment::WriteFile(path, text);

    int valueSeen = -1;
    QRect geometrySeen;
    prompt.duringQuestion = [this, &valueSeen, &geometrySeen]() {
        QProgressBar* bar = View()->findChild<QProgressBar*>();
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isVisible());
        valueSeen = bar->value();
        geometrySeen = bar->geometry();
    };
    ScriptRunResult result;
    {
        CWindowScriptHost::RunScope scope(*host);
        result = CScriptRun::Run(frame->Symbols(), *host, path, CScriptRun::kSymbolFile, 1);
    }
    EXPECT_TRUE(result.readable);
    EXPECT_EQ(result.error, 0) << result.message;
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes[0].text, "half");
    EXPECT_EQ(valueSeen, 25) << "250 of 1000 bytes declared";
    EXPECT_EQ(geometrySeen, QRect(0, 0, View()->width(), View()->Geometry().RowHeight()));
    EXPECT_EQ(View()->findChild<QProgressBar*>(), nullptr) << "the bar goes with the run";
}

// The run ends as aborted with no error message, and the symbols declared before Esc was seen
// remain.
TEST_F(WindowScriptHostTest, EscDuringALongSymbolFileStopsItWithTheSymbolsSoFar) {
    Open(1000);
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += "$char c" + std::to_string(i) + ";\n";
    }
    const std::string path = env.exeDir + "/long.sym";
    TestEnvironment::WriteFile(path, text);

    // Esc is pending when the run starts; it is seen when the progress first changes (1 %, 10 bytes).
    Post(View(), QEvent::KeyPress, Qt::Key_Escape);
    ScriptRunResult result;
    {
        CWindowScriptHost::RunScope scope(*host);
        result = CScriptRun::Run(frame->Symbols(), *host, path, CScriptRun::kSymbolFile, 1);
    }
    EXPECT_TRUE(result.aborted);
    EXPECT_TRUE(result.message.empty());
    EXPECT_EQ(frame->Symbols().SymbolCount(), 10u);
}

// Runs that declare no symbols never move the bar; the window's events still get through every few tens of
// milliseconds of run time, so Esc stops even a loop that would not end on its own, while typing stays out.
TEST_F(WindowScriptHostTest, EscStopsAMacroThatLoopsWithoutDeclaringSymbols) {
    // The right-arrow key is queued before each run, so a cursor still at 0 afterwards shows that
    // it was dropped.
    Open(Bytes{0x11, 0x22, 0x33, 0x44});
    const struct {
        const char* label;
        const char* loop;
    } runs[] = {
        {"GetByte loop", "while (1) { x = GetByte(0); }\n"},
        {"plain loop", "while (1) { x = x + 1; if (x > 1000) { x = 0; } }\n"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.label);
        const std::string path = env.exeDir + "/loop.mac";
        // The ticker counts timer events handled during the run, which proves that dispatch
        // happens even though the progress never changes.
        TestEnvironment::WriteFile(path, std::string("#maxloop 2000000000\nint x = 0;\n") + run.loop);
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks]() { ++ticks; });
        ticker.start(5);
        Post(View(), QEvent::KeyPress, Qt::Key_Right);
        // Esc once the window has been seen to answer its timers a few times during the run.
        QTimer esc;
        // The timer stops itself before posting, so exactly one Esc is queued once three ticks
        // have been seen.
        QObject::connect(&esc, &QTimer::timeout, [&]() {
            if (ticks >= 3) {
                esc.stop();
                Post(View(), QEvent::KeyPress, Qt::Key_Escape);
            }
        });
        esc.start(5);
        ScriptRunResult result;
        {
            CWindowScriptHost::RunScope scope(*host);
            result = CScriptRun::Run(frame->Symbols(), *host, path, CScriptRun::kMacro, 1);
        }
        ticker.stop();
        esc.stop();
        EXPECT_TRUE(result.aborted);
        EXPECT_EQ(result.error, 0) << result.message;
        EXPECT_GE(ticks, 3) << "the window's timers ran during the run";
        EXPECT_EQ(Cursor(), 0u) << "the key typed during the run was dropped";
        EXPECT_EQ(View()->findChild<QProgressBar*>(), nullptr);
    }
}

} // namespace
