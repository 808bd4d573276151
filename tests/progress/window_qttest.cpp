// The progress windows and message boxes on real widgets (offscreen
// platform), and the standard-error form of a host without a Qt application.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QtTest/QtTest>
#include <memory>
#include <thread>

#include "engine/clock.h"
#include "engine/engine_state.h"
#include "progress/WaitUnit.h"
#include "progress/WaitUnitSRS.h"
#include "progress/window_layer.h"
#include "qt_test_support.h"

using namespace cqcut;
using cqcut_test::BoxWatcher;
using cqcut_test::Shown;
using cqcut_test::StderrCapture;

namespace {

// Colours here are packed with red in the low byte and blue in the high one, so 0x800000 is
// half-strength blue and 0xFF0000 is full blue. ColourOf packs a label's colour the same way,
// which lets the two be compared as plain integers.
constexpr int Navy = 0x800000;
constexpr int Gray = 0x808080;
constexpr int Blue = 0xFF0000;

// Reads the text colour from the label's palette. Red goes into bits 0 to 7, green into 8 to 15
// and blue into 16 to 23: (0, 0, 128) gives 128 << 16 = 0x800000, which is Navy.
int ColourOf(const QLabel* l) {
    const QColor c = l->palette().color(QPalette::WindowText);
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// Every top-level widget that still exists, shown or not.
int TopLevelCount() { return static_cast<int>(QApplication::topLevelWidgets().size()); }

// Gives null when no pack form exists and also when there are several, so a caller's null check
// proves at the same time that there is exactly one. Visibility is not looked at; tests that care
// about it check it themselves.
TWaitForm* ShownWaitForm() {
    TWaitForm* found = nullptr;
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TWaitForm*>(w)) {
            found = f;
            ++n;
        }
    return n == 1 ? found : nullptr;
}

// Returns the first scan form found, without counting. A test that needs it to be the sole window
// checks TopLevelCount() as well.
TWaitFormSRS* ShownScanForm() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TWaitFormSRS*>(w)) return f;
    return nullptr;
}

// Opens the time gate of PackTick: the last update lies far in the past.
void OpenGate(EngineState& s) { s.ProgressLastTime = -1e300; }

}  // namespace

// Tests under a QApplication. QtTest calls init() before and cleanup() after every test function
// and data row, so a row starts with a fresh EngineState and must leave no top-level widget
// behind. Forms that a test builds itself are locals or smart pointers and are gone before
// cleanup() counts.
class WindowTest : public QObject {
    Q_OBJECT

private:
    // Owned by the fixture and replaced by each init(). The pack form is tied to this state
    // through its Esc flag, so cleanup() takes the window down before the next init() destroys the
    // state.
    std::unique_ptr<EngineState> s;

private slots:
    void init() {
        s = std::make_unique<EngineState>();
        // PackTick, MultiProgress and ShowBest do nothing for a state without this flag, so the
        // tests switch it on here and turn it off where that case is wanted.
        s->ShowProgress = true;
        // The run texts are set without an EngineState, so a new state does not reset them. Null
        // for all four brings back the design texts after a row that replaced them.
        SetRunMessage(nullptr, nullptr, nullptr, nullptr);
        SetRunMessageSRS(nullptr, nullptr, nullptr, nullptr);
    }

    void cleanup() {
        // Both windows are hidden whichever the test used. A failed QCOMPARE returns from the test
        // at once, so a window may still be up here, and hiding one that is not shown does
        // nothing.
        HideWaitWindow(*s, true);
        HideScanWindow();
        QCOMPARE(TopLevelCount(), 0);
    }

    // ---- the forms as designed ----

    void designOfBothForms_data() {
        QTest::addColumn<bool>("scan");
        QTest::newRow("pack") << false;
        QTest::newRow("scan") << true;
    }

    void designOfBothForms() {
        QFETCH(bool, scan);
        // Held through the common base so that the checks below serve both forms. Controls are
        // looked up by object name, which therefore has to stay the same in both classes.
        std::unique_ptr<TWaitFormBase> f;
        if (scan)
            f = std::make_unique<TWaitFormSRS>();
        else
            f = std::make_unique<TWaitForm>(s.get());
        // The trailing space belongs to the design text; the same string is expected wherever no
        // caption was set.
        QCOMPARE(f->windowTitle(), QStringLiteral("Velto Optimizer "));
        QCOMPARE(f->size(), QSize(272, 106));
        QCOMPARE(f->minimumSize(), f->maximumSize());  // dialog border: not resizable
        QCOMPARE(f->pos(), scan ? QPoint(665, 368) : QPoint(677, 500));
        const Qt::WindowFlags flags = f->windowFlags();
        QVERIFY(flags.testFlag(Qt::Dialog));
        // In Qt this hint turns off the default title bar buttons, so a button appears only if its
        // own flag is set too. The next three checks make sure that none of them is.
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!f->isModal());
        QCOMPARE(f->cursor().shape(), Qt::WaitCursor);
        QCOMPARE(f->font().pixelSize(), 13);

        // The designed look of one label. For a right-aligned label the rectangle's right edge is
        // compared, for a left-aligned one its left edge; the designed width itself is not,
        // because the real width depends on the font in use.
        struct LabelDesign {
            const char* name;
            QRect rect;
            const char* text;
            int colour;
            bool right;
        };
        // Right edges that follow from the table: WaitLab 186 + 71 = 257 and TimeTopLab 230 + 28 =
        // 258. CritTopLab is left-aligned, so x = 134 is checked for it.
        const LabelDesign labels[] = {
            {"ProgLab", {16, 8, 98, 16}, "Optimizer Run...  ", Blue, false},
            {"WaitLab", {186, 8, 71, 16}, "Esc to abort", Blue, true},
            {"CritTimeLab", {16, 80, 93, 16}, "Criterion / Time:", Gray, false},
            {"CritTopLab", {134, 80, 44, 16}, "CritTop", Navy, false},
            {"TimeTopLab", {230, 80, 28, 16}, "Ttop", Navy, true},
        };
        for (const LabelDesign& d : labels) {
            auto* l = f->findChild<QLabel*>(QString::fromLatin1(d.name));
            // Names the missing label in the failure message and leaves the test before the null
            // pointer is used.
            QVERIFY2(l != nullptr, d.name);
            QCOMPARE(l->text(), QString::fromLatin1(d.text));
            QCOMPARE(ColourOf(l), d.colour);
            QCOMPARE(l->textFormat(), Qt::PlainText);
            QCOMPARE(l->y(), d.rect.y());
            QCOMPARE(l->height(), d.rect.height());
            // Self-sizing labels fit their text and keep the edge they align to.
            QCOMPARE(l->width(), l->fontMetrics().horizontalAdvance(l->text()));
            if (d.right) {
                QVERIFY(l->alignment().testFlag(Qt::AlignRight));
                // Computed as x + width on both sides, not with QRect::right(), which is one less
                // than that sum.
                QCOMPARE(l->x() + l->width(), d.rect.x() + d.rect.width());
            } else {
                QVERIFY(!l->alignment().testFlag(Qt::AlignRight));
                QCOMPARE(l->x(), d.rect.x());
            }
        }
        auto* multi = f->findChild<QProgressBar*>(QStringLiteral("MultiProgBar"));
        auto* pack = f->findChild<QProgressBar*>(QStringLiteral("PackProgBar"));
        QVERIFY(multi && pack);
        QCOMPARE(multi->geometry(), QRect(16, 32, 243, 20));
        // The pack form's thin bar ends at 16 + 161 = 177, about where TimeLab begins at x = 176.
        // The scan form has no TimeLab, so its bar can run on to 257.
        QCOMPARE(pack->geometry(), QRect(16, 65, scan ? 241 : 161, 6));
        for (QProgressBar* b : {multi, pack}) {
            // With a range of 0 to 100 a bar's value is directly a percentage, which the progress
            // tests below rely on.
            QCOMPARE(b->minimum(), 0);
            QCOMPARE(b->maximum(), 100);
            QCOMPARE(b->value(), 0);
        }
        auto* time = f->findChild<QLabel*>(QStringLiteral("TimeLab"));
        if (scan) {
            QVERIFY(time == nullptr);
        } else {
            QVERIFY(time != nullptr);
            // Unlike the labels in the table, TimeLab keeps its designed 82 pixels whatever its
            // text is, so the full rectangle can be compared.
            QCOMPARE(time->geometry(), QRect(176, 60, 82, 16));  // fixed size
            QCOMPARE(time->text(), QStringLiteral("       Time"));
            QVERIFY(time->alignment().testFlag(Qt::AlignRight));
            QCOMPARE(ColourOf(time), Blue);
            QCOMPARE(time->toolTip(), QStringLiteral("Clear packing time"));
            QCOMPARE(time->cursor().shape(), Qt::WaitCursor);
        }
    }

    // Anchored controls follow the right edge; the others stay put.
    void anchoredControlsFollowTheRightEdge() {
        TWaitForm f(s.get());
        f.show();
        // Reads a control's current geometry. The starting places are taken from the live form and
        // not from the design table, since the self-sizing labels have widths that depend on the
        // font.
        const auto before = [&](const char* n) { return f.findChild<QWidget*>(QString::fromLatin1(n))->geometry(); };
        struct Place {
            const char* name;
            QRect rect;
        };
        std::vector<Place> design;
        for (const char* n : {"ProgLab", "WaitLab", "MultiProgBar", "PackProgBar", "TimeLab", "CritTimeLab",
                              "CritTopLab", "TimeTopLab"})
            design.push_back({n, before(n)});
        // The form's minimum and maximum size are equal, so a plain resize() would be held at 272
        // pixels; setFixedSize moves both limits. 372 is 100 more than the design, the offset used
        // in the checks below.
        f.setFixedSize(372, 106);
        // Runs the event loop until the resize has reached the controls: 243 + 100 = 343. Reading
        // the other geometries before that could still give the old places.
        QTRY_COMPARE(f.MultiProgBar->width(), 343);
        for (const Place& p : design) {
            const QRect now = f.findChild<QWidget*>(QString::fromLatin1(p.name))->geometry();
            const QString n = QString::fromLatin1(p.name);
            if (n == "MultiProgBar" || n == "PackProgBar")
                QCOMPARE(now, p.rect.adjusted(0, 0, 100, 0));  // left-top-right: grows
            else if (n == "WaitLab" || n == "CritTopLab" || n == "TimeTopLab")
                QCOMPARE(now, p.rect.translated(100, 0));  // top-right: moves
            else
                QCOMPARE(now, p.rect);
        }
    }

    // SetLabelText must resize a label around the edge it is aligned to. Growing a right-aligned
    // label to the right would push it past the form's margin, and a fixed-size label must not
    // change at all.
    void selfSizingLabelsKeepTheirAlignedEdge() {
        TWaitForm f(s.get());
        const QString longText = QStringLiteral("A much longer text than the design had");
        f.SetLabelText(f.WaitLab, longText);
        // The right edge of the design, 186 + 71, must hold although the text is now much longer
        // and x has moved left.
        QCOMPARE(f.WaitLab->x() + f.WaitLab->width(), 257);
        QCOMPARE(f.WaitLab->width(), f.WaitLab->fontMetrics().horizontalAdvance(longText));
        f.SetLabelText(f.ProgLab, longText);
        QCOMPARE(f.ProgLab->x(), 16);
        QVERIFY(f.ProgLab->width() > 98);
        f.SetLabelText(f.TimeLab, longText);
        QCOMPARE(f.TimeLab->geometry(), QRect(176, 60, 82, 16));
    }

    // ---- keys ----

    void escapeSetsOnlyItsOwnWindowsFlag() {
        // Neither form is shown; the keys are sent straight to the widgets. The pack form notes
        // Esc in the EngineState it was given, the scan form in a static flag shared by the whole
        // process.
        TWaitForm pack(s.get());
        TWaitFormSRS scan;
        // The scan flag is static and init() does not reset it, so a value left by an earlier test
        // has to be cleared first.
        ClearScanEsc();
        QTest::keyClick(&pack, Qt::Key_A);
        QTest::keyClick(&pack, Qt::Key_Return);
        QTest::keyClick(&scan, Qt::Key_Space);
        QVERIFY(!s->EscPressed);
        QVERIFY(!ScanEscPressed());
        QTest::keyClick(&pack, Qt::Key_Escape);
        QVERIFY(s->EscPressed);
        QVERIFY(!ScanEscPressed());
        // Set back so that the next check can tell whether Esc in the scan form touches the pack
        // flag.
        s->EscPressed = false;
        QTest::keyClick(&scan, Qt::Key_Escape);
        QVERIFY(ScanEscPressed());
        QVERIFY(!s->EscPressed);
        ClearScanEsc();
        QVERIFY(!ScanEscPressed());
        pack.FormKeyPress('q');
        QVERIFY(!s->EscPressed);
        // The handler takes a character code; 27 is the code of Esc, so calling it directly has
        // the same effect as the key.
        pack.FormKeyPress(27);
        QVERIFY(s->EscPressed);
    }

    void escapeReachesTheShownWindow() {
        ShowWaitWindow(*s, true, true);
        TWaitForm* f = ShownWaitForm();
        QVERIFY(f != nullptr);
        QTest::keyClick(f, Qt::Key_Escape);
        QVERIFY(s->EscPressed);
        // A new showing starts without the flag.
        ShowWaitWindow(*s, true, true);
        QVERIFY(!s->EscPressed);
    }

    // ---- show and hide ----

    void showAndHideLeaveNoWindow_data() {
        QTest::addColumn<bool>("escHint");
        QTest::newRow("without Esc hint") << false;
        QTest::newRow("with Esc hint") << true;
    }

    void showAndHideLeaveNoWindow() {
        QFETCH(bool, escHint);
        // Set beforehand so that the two calls can be told apart: one that is told not to show
        // must leave the flag, one that shows must clear it.
        s->EscPressed = true;
        ShowWaitWindow(*s, false, escHint);
        QCOMPARE(TopLevelCount(), 0);
        QVERIFY(s->EscPressed);  // nothing happens when not shown
        QVERIFY(!s->WaitShown);

        ShowWaitWindow(*s, true, escHint);
        TWaitForm* f = ShownWaitForm();
        QVERIFY(f != nullptr);
        QCOMPARE(TopLevelCount(), 1);
        QVERIFY(f->isVisible());
        QVERIFY(s->WaitShown);
        QVERIFY(!s->EscPressed);
        // isVisible() is true for a child only while its window is visible too, so the check has
        // meaning only once the form is known to be shown.
        QCOMPARE(f->WaitLab->isVisible(), escHint);
        // Showing replaces the design texts "Ttop", "CritTop" and "       Time" with zero values.
        QCOMPARE(f->TimeTopLab->text(), QStringLiteral("0 sec"));
        QCOMPARE(f->CritTopLab->text(), QStringLiteral("0"));
        QCOMPARE(f->TimeLab->text(), QStringLiteral("0 sec"));
        QCOMPARE(f->MultiProgBar->value(), 0);
        QCOMPARE(f->PackProgBar->value(), 0);

        // Showing again reuses the window and resets the bars.
        TWaitFormBase::SetPosition(f->MultiProgBar, 40);
        TWaitFormBase::SetPosition(f->PackProgBar, 60);
        ShowWaitWindow(*s, true, escHint);
        // The same pointer proves that the second showing did not build another form. Hiding with
        // true destroys the form, so f must not be used after that.
        QCOMPARE(ShownWaitForm(), f);
        QCOMPARE(f->MultiProgBar->value(), 0);
        QCOMPARE(PackBarPosition(), 0);

        HideWaitWindow(*s, false);  // not asked to: stays
        QCOMPARE(TopLevelCount(), 1);
        HideWaitWindow(*s, true);
        QCOMPARE(TopLevelCount(), 0);
        QVERIFY(!s->WaitShown);
        // PackBarPosition() can be asked without a window and then gives 0.
        QCOMPARE(PackBarPosition(), 0);
        HideWaitWindow(*s, true);  // twice is harmless
        QCOMPARE(TopLevelCount(), 0);
    }

    void scanWindowShowUpdateHide() {
        // Set directly in the static member, so that showing the window can be seen to clear it.
        TWaitFormSRS::EscPressed = true;
        ShowScanWindow(false);
        QVERIFY(!ScanEscPressed());
        TWaitFormSRS* f = ShownScanForm();
        QVERIFY(f != nullptr);
        QCOMPARE(TopLevelCount(), 1);
        QVERIFY(!f->WaitLab->isVisible());
        QCOMPARE(f->CritTopLab->text(), QStringLiteral("0"));
        QCOMPARE(f->TimeTopLab->text(), QStringLiteral("0 sec"));
        UpdateScanWindow(33, 140, "97.512", "1.5 sec");
        QCOMPARE(f->MultiProgBar->value(), 33);
        // QProgressBar ignores a value outside its range and keeps the old one. Without clipping,
        // 140 would leave this bar at 0 instead of 100, and the -5 below would leave the other at
        // 33 instead of 0.
        QCOMPARE(f->PackProgBar->value(), 100);  // clipped
        QCOMPARE(f->CritTopLab->text(), QStringLiteral("97.512"));
        QCOMPARE(f->TimeTopLab->text(), QStringLiteral("1.5 sec"));
        UpdateScanWindow(-5, 7, "0", "2.0 sec");
        QCOMPARE(f->MultiProgBar->value(), 0);
        QCOMPARE(f->PackProgBar->value(), 7);
        HideScanWindow();
        QCOMPARE(TopLevelCount(), 0);
        UpdateScanWindow(1, 1, "1", "1");  // no window: nothing to do
        QCOMPARE(TopLevelCount(), 0);
    }

    // ---- run-message texts ----

    void runMessageTexts_data() {
        QTest::addColumn<bool>("scan");
        QTest::addColumn<QStringList>("given");  // caption, run, Esc, criterion/time; "<null>" = null pointer
        QTest::addColumn<QStringList>("shown");
        // In the order of the four arguments: caption, run text, Esc text, criterion/time text. An
        // empty string and a null pointer both mean that the design text stays.
        const QStringList design{"Velto Optimizer ", "Optimizer Run...  ", "Esc to abort", "Criterion / Time:"};
        for (bool scan : {false, true}) {
            const char* w = scan ? "scan: " : "pack: ";
            QTest::newRow(qPrintable(QString::fromLatin1(w) + "all four replaced"))
                << scan << QStringList{"Cutter", "Packing...", "Esc stops", "Best / at:"}
                << QStringList{"Cutter", "Packing...", "Esc stops", "Best / at:"};
            QTest::newRow(qPrintable(QString::fromLatin1(w) + "only the run text"))
                << scan << QStringList{"", "Working hard", "", ""}
                << QStringList{design[0], "Working hard", design[2], design[3]};
            QTest::newRow(qPrintable(QString::fromLatin1(w) + "null texts keep the design"))
                << scan << QStringList{"<null>", "<null>", "Press Esc", "<null>"}
                << QStringList{design[0], design[1], "Press Esc", design[3]};
            QTest::newRow(qPrintable(QString::fromLatin1(w) + "all empty")) << scan << QStringList{"", "", "", ""}
                                                                               << design;
        }
    }

    void runMessageTexts() {
        QFETCH(bool, scan);
        QFETCH(QStringList, given);
        QFETCH(QStringList, shown);
        // The library copies the texts: the caller's buffers may change after the call.
        std::vector<std::string> buffers;
        // All strings are stored before any c_str() is taken. A later push_back could move the
        // strings, and with them the characters of short ones, and leave the pointers dangling.
        for (const QString& g : given) buffers.push_back(g.toStdString());
        const char* p[4];
        for (int i = 0; i < 4; ++i) p[i] = given[i] == "<null>" ? nullptr : buffers[static_cast<std::size_t>(i)].c_str();
        if (scan)
            SetRunMessageSRS(p[0], p[1], p[2], p[3]);
        else
            SetRunMessage(p[0], p[1], p[2], p[3]);
        // Overwrites with the same length, so the characters change in place and the pointers in p
        // stay valid. A library that had kept the pointers would now show a row of X.
        for (std::string& b : buffers) b.assign(b.size(), 'X');

        TWaitFormBase* f = nullptr;
        if (scan) {
            ShowScanWindow(true);
            f = ShownScanForm();
        } else {
            ShowWaitWindow(*s, true, true);
            f = ShownWaitForm();
        }
        QVERIFY(f != nullptr);
        QCOMPARE(f->windowTitle(), shown[0]);
        QCOMPARE(f->ProgLab->text(), shown[1]);
        QCOMPARE(f->WaitLab->text(), shown[2]);
        QCOMPARE(f->CritTimeLab->text(), shown[3]);

        // The other window keeps its design texts.
        HideWaitWindow(*s, true);
        // Both windows are taken down before the other kind is shown, so that one is built anew
        // and would pick up the texts if the two setters shared them.
        HideScanWindow();
        TWaitFormBase* other = nullptr;
        if (scan) {
            ShowWaitWindow(*s, true, true);
            other = ShownWaitForm();
        } else {
            ShowScanWindow(true);
            other = ShownScanForm();
        }
        QVERIFY(other != nullptr);
        QCOMPARE(other->ProgLab->text(), QStringLiteral("Optimizer Run...  "));
        QCOMPARE(other->windowTitle(), QStringLiteral("Velto Optimizer "));
    }

    // ---- pack bar ----

    // At most ~50 updates per search, each advancing the bar by at most 4 and
    // never past the share of the work done.
    void packBarUpdates_data() {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("updates");
        QTest::addColumn<int>("finalBar");
        // The values fit an update at ticks 1, 21, ..., 981: that makes 50, the last at 98.1
        // percent, hence 98. With 1049 steps the same spacing reaches tick 1041, giving 53 updates
        // and 99.
        QTest::newRow("1000 steps") << 1000 << 1000 << 50 << 98;
        QTest::newRow("1049 steps") << 1049 << 1049 << 53 << 99;
        QTest::newRow("37 steps") << 37 << 37 << 37 << 100;
        // Each of the 10 ticks updates, but the limit of 4 per update allows no more than 10 * 4 =
        // 40, although the work is complete.
        QTest::newRow("10 steps, bar held back") << 10 << 10 << 10 << 40;
        QTest::newRow("more ticks than expected") << 100 << 200 << 100 << 100;
        // Without a total there is no share to compare with, so the bar simply moves on: 5 * 4 =
        // 20.
        QTest::newRow("no total: advance by 4") << 0 << 5 << 5 << 20;
    }

    // Drives PackTick by hand with the time gate opened before every tick, so that the number of
    // updates depends on the tick count and not on the speed of the machine.
    void packBarUpdates() {
        QFETCH(int, total);
        QFETCH(int, ticks);
        QFETCH(int, updates);
        QFETCH(int, finalBar);
        ShowWaitWindow(*s, true, false);
        TWaitForm* f = ShownWaitForm();
        QVERIFY(f != nullptr);
        s->ProgressTotal = total;
        s->ProgressCount = 0;
        s->StartTime = ClockMs();
        int seen = 0;
        int bar = 0;
        for (int i = 1; i <= ticks; ++i) {
            OpenGate(*s);
            PackTick(*s);
            QCOMPARE(s->ProgressCount, i);
            // OpenGate has just put a huge negative time here, and an update writes the current
            // clock value. A positive value therefore means that this tick did update.
            const bool updated = s->ProgressLastTime > 0.0;
            const int now = f->PackProgBar->value();
            if (updated) {
                ++seen;
                QVERIFY(now - bar <= 4);
                // The bar may not pass the rounded share of the work: at tick 21 of 1000 that is
                // 2. The second condition accepts an update that leaves the bar where it was.
                if (total > 0) QVERIFY(now <= qRound(100.0 * i / total) || now == bar);
            } else {
                QCOMPARE(now, bar);
            }
            bar = now;
        }
        QCOMPARE(seen, updates);
        QCOMPARE(bar, finalBar);
        QCOMPARE(PackBarPosition(), finalBar);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d sec$")).match(f->TimeLab->text()).hasMatch());
    }

    // Never more than one update per 20 ms: a recent update holds the bar.
    void packBarWaitsTwentyMilliseconds() {
        ShowWaitWindow(*s, true, false);
        TWaitForm* f = ShownWaitForm();
        QVERIFY(f != nullptr);
        s->ProgressTotal = 10;
        s->ProgressCount = 0;
        // The time lies 1e9 ms ahead, so the elapsed time is negative and below 20 however slowly
        // the test runs.
        const double recent = ClockMs() + 1e9;  // "now" is always less than 20 ms after it
        for (int i = 0; i < 5; ++i) {
            s->ProgressLastTime = recent;
            PackTick(*s);
        }
        // A tick that is held back is still counted, otherwise the share of the work would come
        // out too low later; the time of the last update stays as it was.
        QCOMPARE(s->ProgressCount, 5);
        QCOMPARE(s->ProgressLastTime, recent);
        QCOMPARE(f->PackProgBar->value(), 0);
        QCOMPARE(f->TimeLab->text(), QStringLiteral("0 sec"));
        OpenGate(*s);
        PackTick(*s);
        // The sixth of 10 ticks stands for 60 percent, but the bar does not catch up for the held
        // ticks: one update adds 4 at most.
        QCOMPARE(f->PackProgBar->value(), 4);
    }

    // Separates two reasons for showing nothing. Without ShowProgress the tick is not even
    // counted; with it but without a window the count goes on and no widget is created.
    void packTickWithoutProgressOrWindow() {
        s->ShowProgress = false;
        PackTick(*s);
        QCOMPARE(s->ProgressCount, 0);
        s->ShowProgress = true;  // asked for, but no window is shown
        s->ProgressTotal = 10;
        OpenGate(*s);
        PackTick(*s);
        QCOMPARE(s->ProgressCount, 1);
        QCOMPARE(TopLevelCount(), 0);
        QCOMPARE(PackBarPosition(), 0);
    }

    // The best-value labels fade from navy towards gray, one step (0x000101)
    // per update, together; gray is the end; a new best makes them navy.
    void bestValueLabelsFade() {
        ShowWaitWindow(*s, true, false);
        TWaitForm* f = ShownWaitForm();
        QVERIFY(f != nullptr);
        s->ProgressTotal = 1;  // every tick may update
        int colour = ColourOf(f->CritTopLab);
        QCOMPARE(colour, Navy);
        // The step is taken on even 10-ms slots of the clock only: tick
        // until it has been taken a few times.
        for (int i = 0; i < 100000 && colour < Navy + 3 * 0x000101; ++i) {
            // The gate has to be opened again on every pass, as an update stores the current time
            // and would shut it for the next 20 ms.
            OpenGate(*s);
            PackTick(*s);
            colour = ColourOf(f->CritTopLab);
            QCOMPARE(ColourOf(f->TimeTopLab), colour);
            // Each step adds 1 to red and 1 to green, so the distance from navy is a multiple of
            // 0x000101. After 128 steps, 0x800000 + 128 * 0x000101 = 0x808080, exactly gray.
            QCOMPARE((colour - Navy) % 0x000101, 0);
            QVERIFY(colour <= Gray);
        }
        // The loop also ends when its pass limit is used up, so reaching three steps has to be
        // checked separately.
        QVERIFY(colour >= Navy + 3 * 0x000101);

        // Jumps to the end colour instead of ticking through 128 steps. The 200 ticks that follow
        // give a further step many chances to happen, and none may.
        TWaitFormBase::SetFontColour(f->CritTopLab, Gray);
        for (int i = 0; i < 200; ++i) {
            OpenGate(*s);
            PackTick(*s);
            QCOMPARE(ColourOf(f->CritTopLab), Gray);
        }

        s->BestCrit = 0.9;
        ShowBest(*s);
        QCOMPARE(ColourOf(f->CritTopLab), Navy);
        QCOMPARE(ColourOf(f->TimeTopLab), Navy);
    }

    // ---- overall bar ----

    void multiProgress_data() {
        // By the rows, mode 0 adds the share of one finished run, chosen by level, to the bar, and
        // mode 1 sets the bar to the share reached at the end of sweepLevel. The fractions beside
        // the rows are 100 * weight / total for the intensity: 600/90 = 6.67, shown as 7.
        QTest::addColumn<int>("intensity");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("sweepLevel");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("expected");
        QTest::newRow("run at level 2 of 3") << 3 << 2 << 0 << 0 << 0 << 7;      // 600/90
        QTest::newRow("runs add up") << 3 << 2 << 0 << 0 << 50 << 57;
        QTest::newRow("run at level 0 of 0") << 0 << 0 << 0 << 0 << 0 << 33;     // 200/6
        QTest::newRow("run at level 10 of 10") << 10 << 10 << 0 << 0 << 0 << 9;  // 32000/3646
        QTest::newRow("run at level 7 of 8") << 8 << 7 << 0 << 0 << 0 << 3;      // 4000/1290
        // 80 + 33 = 113, which must be cut to 100 rather than be refused by the bar.
        QTest::newRow("clipped at 100") << 0 << 0 << 0 << 0 << 80 << 100;
        QTest::newRow("level outside the table weighs 1") << 3 << 11 << 0 << 0 << 0 << 1;
        QTest::newRow("negative level weighs 1") << 3 << -1 << 0 << 0 << 0 << 1;
        QTest::newRow("intensity outside the table totals 1") << 12 << 0 << 0 << 0 << 0 << 100;
        // The start of 50 does not count here: 2100/90 = 23.3 replaces it, even though the bar
        // moves back.
        QTest::newRow("level end sets") << 3 << 0 << 1 << 1 << 50 << 23;         // 2100/90
        QTest::newRow("level end at level 5 of 9") << 9 << 0 << 5 << 1 << 0 << 13;  // 32500/2590 = 12.55
        QTest::newRow("last level end") << 6 << 0 << 6 << 1 << 0 << 100;
        QTest::newRow("level end beyond the top clipped") << 2 << 0 << 4 << 1 << 0 << 100;
        QTest::newRow("unknown mode does nothing") << 3 << 2 << 1 << 2 << 42 << 42;
    }

    void multiProgress() {
        QFETCH(int, intensity);
        QFETCH(int, level);
        QFETCH(int, sweepLevel);
        QFETCH(int, mode);
        QFETCH(int, start);
        QFETCH(int, expected);
        ShowWaitWindow(*s, true, false);
        TWaitForm* f = ShownWaitForm();
        QVERIFY(f != nullptr);
        TWaitFormBase::SetPosition(f->MultiProgBar, start);
        s->Intensity = intensity;
        s->Level = level;
        s->SweepLevel = sweepLevel;
        MultiProgress(*s, mode);
        QCOMPARE(f->MultiProgBar->value(), expected);
        s->ShowProgress = false;  // without progress nothing moves
        // The same call again, now without progress. In mode 0 it would otherwise add its share a
        // second time, for example from 7 to 14.
        MultiProgress(*s, mode);
        QCOMPARE(f->MultiProgBar->value(), expected);
    }

    // ---- best values ----

    void showBest_data() {
        QTest::addColumn<double>("crit");
        QTest::addColumn<QString>("text");
        // The criterion is a fraction and is shown as a percentage with up to three decimals:
        // 0.97512 becomes 97.512, and 0.123456789 is rounded to 0.12346 and shown as 12.346.
        QTest::newRow("three decimals") << 0.97512 << "97.512";
        QTest::newRow("whole percent") << 1.0 << "100";
        QTest::newRow("trailing zeros vanish") << 0.5 << "50";
        QTest::newRow("rounded to the fifth decimal") << 0.123456789 << "12.346";
        QTest::newRow("one decimal") << 0.8765 << "87.65";
        QTest::newRow("tiny") << 0.0000049 << "0";
        QTest::newRow("above 1 with cost") << 1.23456 << "123.456";
    }

    void showBest() {
        QFETCH(double, crit);
        QFETCH(QString, text);
        ShowWaitWindow(*s, true, false);
        TWaitForm* f = ShownWaitForm();
        QVERIFY(f != nullptr);
        // The labels start out gray so that the return to navy is visible; a newly shown window
        // has them navy already.
        TWaitFormBase::SetFontColour(f->CritTopLab, Gray);
        TWaitFormBase::SetFontColour(f->TimeTopLab, Gray);
        s->BestCrit = crit;
        // Pretends that the search began 12.3 seconds ago; the clock counts in milliseconds.
        s->StartTime = ClockMs() - 12300.0;
        ShowBest(*s);
        QCOMPARE(f->CritTopLab->text(), text);
        QCOMPARE(ColourOf(f->CritTopLab), Navy);
        QCOMPARE(ColourOf(f->TimeTopLab), Navy);
        const QString t = f->TimeTopLab->text();
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d sec$")).match(t).hasMatch(), qPrintable(t));
        const double sec = t.left(t.indexOf(' ')).toDouble();
        // Time only runs on from 12.3 s, so that is a firm lower limit. The wide upper one leaves
        // room for a slow machine yet would catch milliseconds shown as seconds, 12300.
        QVERIFY(sec >= 12.3 && sec < 1000.0);
        // Without progress the labels stay.
        s->ShowProgress = false;
        s->BestCrit = 0.1;
        ShowBest(*s);
        QCOMPARE(f->CritTopLab->text(), text);
    }

    // ---- message boxes ----

    void messageBoxes_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        QTest::newRow("error") << 0 << "CqD: No any parts defined (#12)." << "Error" << int(QMessageBox::Critical);
        QTest::newRow("error over two lines")
            << 0 << "CqD: No any suitable stocks defined,\ror Gripping/End-zone is too long (#11)." << "Error"
            << int(QMessageBox::Critical);
        // Left to guess the format, Qt could take such a text for rich text and swallow the tags;
        // the check for Qt::PlainText below goes with this row.
        QTest::newRow("text that looks like markup") << 0 << "CqD: <b>not bold</b> (#1)." << "Error"
                                                     << int(QMessageBox::Critical);
        QTest::newRow("input dump") << 1 << "DLL input arguments received: \r\rErrorNumb:     0\rErrorMsgs:     2"
                                    << "Information" << int(QMessageBox::Information);
        QTest::newRow("version") << 2
                                 << "cqcut.dll, ver. 5.00\r\rArrays:\r  0..BoxMax+1 =     0..101\r  0..CntGrMax+1 =   0..11"
                                 << QGuiApplication::applicationDisplayName() << int(QMessageBox::NoIcon);
    }

    void messageBoxes() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(int, icon);
        // Must exist before the box opens: the call returns only after the box is closed, and the
        // watcher's timer, running in the box's own event loop, is what clicks OK.
        BoxWatcher watcher;
        const std::string t = text.toStdString();
        if (kind == 0) ShowErrorBox(t);
        if (kind == 1) ShowInfoBox(t);
        if (kind == 2) ShowPlainBox(t);
        QCOMPARE(watcher.Boxes().size(), std::size_t{1});
        const cqcut_test::SeenBox& b = watcher.Boxes()[0];
        QCOMPARE(b.Text, Shown(t));
        QCOMPARE(b.Title, title);
        QCOMPARE(int(b.Icon), icon);
        QCOMPARE(b.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(b.Format, Qt::PlainText);
        // The watcher finds a box through QApplication::activeModalWidget(), so it depends on the
        // box being modal.
        QVERIFY(b.Modal);
        QCOMPARE(TopLevelCount(), 0);
    }

    // A box shown while the pack window is up leaves the window in place;
    // the reporter takes it down afterwards.
    void boxOverTheWaitWindow() {
        ShowWaitWindow(*s, true, true);
        BoxWatcher watcher;
        ShowErrorBox("CqD: Calc.Check (#101).");
        QCOMPARE(watcher.Boxes().size(), std::size_t{1});
        // Counted by the watcher while the box was open: one visible top-level widget besides the
        // box, which is the pack window.
        QCOMPARE(watcher.Boxes()[0].TopLevelWindows, 1);
        HideWaitWindow(*s, true);
        QCOMPARE(TopLevelCount(), 0);
    }

    // A call from a thread other than the application's gets no window:
    // the box text goes to standard error.
    void otherThreadWritesToStandardError() {
        StderrCapture capture;
        EngineState* st = s.get();
        // Of these calls only the error box may leave a trace, its text. ShowProgress is on from
        // init(), so it is the thread and not the flag that keeps the others from touching a
        // widget.
        std::thread worker([st] {
            ShowErrorBox("CqD: Part array index out of range (#2).");
            ShowWaitWindow(*st, true, true);
            PackTick(*st);
            ShowBest(*st);
        });
        // Joined before the capture stops, so the worker's output is complete, and before s is
        // read here, so the two threads never use the state at the same time.
        worker.join();
        const std::string out = capture.Stop();
        QCOMPARE(QString::fromStdString(out), QStringLiteral("CqD: Part array index out of range (#2).\n"));
        QVERIFY(!s->WaitShown);
        QCOMPARE(TopLevelCount(), 0);
    }
};

// No application object at all: nothing may create a widget.
class HeadlessWindowTest : public QObject {
    Q_OBJECT

private slots:
    void boxesGoToStandardError() {
        // The three box functions share one signature, so a plain function pointer can choose
        // between them. The written form has each carriage return turned into a newline and one
        // more newline at the end.
        struct Case {
            void (*show)(const std::string&);
            std::string text;
            std::string written;
        };
        const Case cases[] = {
            {ShowErrorBox, "CqD: Stock array index out of range (#1).", "CqD: Stock array index out of range (#1).\n"},
            {ShowErrorBox, "CqD: No any suitable stocks defined,\ror Gripping/End-zone is too long (#11).",
             "CqD: No any suitable stocks defined,\nor Gripping/End-zone is too long (#11).\n"},
            {ShowInfoBox, "DLL input arguments received: \r\rErrorNumb:     0",
             "DLL input arguments received: \n\nErrorNumb:     0\n"},
            {ShowPlainBox, "cqcut.dll, ver. 5.00\r\rArrays:", "cqcut.dll, ver. 5.00\n\nArrays:\n"},
        };
        for (const Case& c : cases) {
            // A new capture for every case keeps the outputs apart; Stop() restores standard error
            // before the comparison.
            StderrCapture capture;
            c.show(c.text);
            QCOMPARE(QString::fromStdString(capture.Stop()), QString::fromStdString(c.written));
        }
    }

    void noProgressWindow() {
        // The class has no init(), so the test makes its own state and sets the flags it needs.
        auto s = std::make_unique<EngineState>();
        s->ShowProgress = true;
        s->EscPressed = true;
        SetRunMessage("Caption", "Run", "Esc", "Crit");
        ShowWaitWindow(*s, true, true);
        // The flag is cleared although no window can appear. What counts is that showing was asked
        // for; with false as the second argument it would stay set.
        QVERIFY(!s->EscPressed);
        QVERIFY(!s->WaitShown);
        s->ProgressTotal = 10;
        for (int i = 0; i < 3; ++i) {
            OpenGate(*s);
            PackTick(*s);
        }
        // Ticks are counted without a window as well, since the count depends on ShowProgress and
        // not on a form.
        QCOMPARE(s->ProgressCount, 3);
        MultiProgress(*s, 0);
        MultiProgress(*s, 1);
        s->BestCrit = 0.9;
        ShowBest(*s);
        QCOMPARE(PackBarPosition(), 0);
        HideWaitWindow(*s, true);
        QVERIFY(!s->WaitShown);

        TWaitFormSRS::EscPressed = true;
        ShowScanWindow(true);
        QVERIFY(!ScanEscPressed());
        UpdateScanWindow(50, 50, "1", "1.0 sec");
        HideScanWindow();
        // topLevelWidgets() is static and can be asked without an application object; an empty
        // list shows that none of the calls above created a widget.
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }
};

// One process runs one of the two classes: the headless one when --headless is given, otherwise
// the one with a QApplication. Covering both therefore takes two runs of the program.
int main(int argc, char** argv) { return cqcut_test::RunWindowTests<WindowTest, HeadlessWindowTest>(argc, argv); }

#include "window_qttest.moc"
