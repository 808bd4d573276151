// The library's windows seen from a host: grouped calls through the shared
// library under a Qt application (offscreen platform), and the same calls
// from a host without one, whose box texts go to standard error.
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QtTest/QtTest>
#include <array>
#include <string>
#include <thread>
#include <vector>

#include "cqcut.h"
#include "qt_test_support.h"

using cqcut_test::BoxWatcher;
using cqcut_test::Shown;
using cqcut_test::StderrCapture;

namespace {

constexpr int32_t StockCheck = 11;
constexpr int32_t PartCheck = 22;
constexpr int32_t Untouched = -7;  // ErrorNumb before the call

struct Task {
    std::vector<int32_t> stockLth, stockCst;
    std::vector<int16_t> stockQty;
    std::vector<int32_t> partLth, partMrk;
    std::vector<int16_t> partQty;
    int32_t errorMsgs = 0;
    int32_t intensity = 2;
    int32_t optimTime = 0;
    int32_t runMsgMode = 0;
};

struct Outcome {
    int32_t error = Untouched;
    std::array<int32_t, 18> ret{};
    std::array<int16_t, 102> stockGrNo{}, partGrNo{}, partStockNo{}, stockLayNo{}, stockPatNo{}, stockParts{};
    std::array<int32_t, 102> stockWaste{};

    bool operator==(const Outcome&) const = default;
};

// Counted array: count, data, transfer-check value, zeros.
template <typename T, std::size_t N>
std::array<T, N> Counted(const std::vector<T>& data, T check, int count) {
    std::array<T, N> a{};
    a[0] = static_cast<T>(count);
    for (std::size_t i = 0; i < data.size() && i + 1 < N; ++i) a[i + 1] = data[i];
    if (count >= 0 && static_cast<std::size_t>(count) + 1 < N) a[static_cast<std::size_t>(count) + 1] = check;
    return a;
}

Outcome Pack(const Task& t) {
    const int nS = static_cast<int>(t.stockLth.size());
    const int nP = static_cast<int>(t.partLth.size());
    auto sl = Counted<int32_t, 12>(t.stockLth, StockCheck, nS);
    auto sc = Counted<int32_t, 12>(t.stockCst, 0, nS);
    auto sq = Counted<int16_t, 12>(t.stockQty, 0, nS);
    auto pl = Counted<int32_t, 22>(t.partLth, PartCheck, nP);
    auto pm = Counted<int32_t, 22>(t.partMrk, 0, nP);
    auto pq = Counted<int16_t, 22>(t.partQty, 0, nP);
    Outcome o;
    int32_t* r = o.ret.data();
    CqDPackG5(&o.error, &t.errorMsgs, 0, 1, t.intensity, 1, 0, 0, 0, 0, 0, 0, 0, 4, 10, 0, t.optimTime, 5, 0,
              t.runMsgMode, 0, 0, 0, 0, sl.data(), sc.data(), sq.data(), pl.data(), pm.data(), pq.data(), &r[0],
              &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &r[8], &r[9], &r[10], &r[11], &r[12], &r[13], &r[14],
              &r[15], &r[16], &r[17], o.stockGrNo.data(), o.partGrNo.data(), o.partStockNo.data(),
              o.stockLayNo.data(), o.stockPatNo.data(), o.stockParts.data(), o.stockWaste.data());
    return o;
}

Task SmallTask() {
    Task t;
    t.stockLth = {6000, 4000};
    t.stockCst = {0, 0};
    t.stockQty = {5, 3};
    t.partLth = {1900, 1300, 700, 450};
    t.partMrk = {0, 0, 0, 0};
    t.partQty = {3, 4, 5, 2};
    return t;
}

// Long enough that the window is pumped many times.
Task BusyTask() {
    Task t;
    t.stockLth = {6000, 5500, 5000, 4500, 4000, 3500};
    t.stockCst = {0, 0, 0, 0, 0, 0};
    t.stockQty = {10, 10, 10, 10, 10, 10};
    for (int i = 0; i < 20; ++i) {
        t.partLth.push_back(2300 - 97 * i);
        t.partMrk.push_back(0);
        t.partQty.push_back(5);
    }
    t.intensity = 6;
    return t;
}

// A plan that places every part and is framed by the counts and ReturnCode.
void VerifyPlan(const Outcome& o, const Task& t) {
    int parts = 0;
    for (int16_t q : t.partQty) parts += q;
    int stocks = 0;
    for (int16_t q : t.stockQty) stocks += q;
    QCOMPARE(o.error, Untouched);
    QVERIFY(o.ret[0] > 0);
    QCOMPARE(int(o.partStockNo[0]), parts);
    QCOMPARE(int(o.partStockNo[static_cast<std::size_t>(parts) + 1]), StockCheck + PartCheck);
    QCOMPARE(int(o.stockLayNo[0]), stocks);
    QCOMPARE(o.stockWaste[static_cast<std::size_t>(stocks) + 1], StockCheck + PartCheck);
    for (int i = 1; i <= parts; ++i) {
        const int stock = o.partStockNo[static_cast<std::size_t>(i)];
        QVERIFY(stock >= 1 && stock <= stocks);
    }
}

QString ErrorText(int code, const char* text) {
    return QStringLiteral("CqD: %1 (#%2).").arg(QString::fromLatin1(text)).arg(code);
}

const std::string VersionText =
    "cqcut.dll, ver. 5.00\r\rArrays:\r"
    "  0..BoxMax+1 =     0..101\r  0..BoxGrMax+1 =   0..21\r  0..CntMax+1 =     0..101\r  0..CntGrMax+1 =   0..11";

// The input dump of SmallTask() with the stock count set to 0: of the stock
// arrays it shows only elements 0 and 1, all that a count of 0 promises.
const std::string DumpArguments =
    "DLL input arguments received: \r\r"
    "ErrorNumb:     -7\rErrorMsgs:     2\rCostOptim:     0\rIgnoreLast:    1\rIntensity:     2\r"
    "ReduceLays:    1\rPrefShort:     0\rDiffStocks:    0\rDiffPieces:    0\rMaxPieces:     0\r"
    "StockBundle:   0\rReusLength:    0\rReusAbility:   0\rGapItIt:       4\rGapItEnd:      10\r"
    "GapGripEnd:    0\rOptimTime:     0\rIterMult:      5\rLayByMark:     0\rRunMsgMode:    0";
const std::string DumpArrays =
    "DLL input array data[0,1,2,3,4,5...] received:\r\r"
    "StockGrLth:  0, 11, ...\r"
    "StockGrCst:  0, 0, ...\r"
    "StockGrQty:  0, 0, ...\r"
    "PartGrLth:    4, 1900, 1300, 700, 450, 22, ...\r"
    "PartGrMrkID: 4, 0, 0, 0, 0, 0, ...\r"
    "PartGrQty:    4, 3, 4, 5, 2, 0, ...";

Task NoStocksTask(int32_t errorMsgs) {
    Task t = SmallTask();
    t.stockLth.clear();
    t.stockCst.clear();
    t.stockQty.clear();
    t.errorMsgs = errorMsgs;
    return t;
}

// The library's pack window, when one is shown.
QWidget* PackWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("WaitForm") && w->isVisible()) return w;
    return nullptr;
}

// Watches the pack window on every pass through the event queue.
struct WindowWatch {
    int pumps = 0;           // passes through the queue while the window was up
    int pumpsAfterEsc = 0;   // of these, after Esc was sent
    bool escSent = false;
    bool escHintShown = false;
    int maxMultiBar = 0;
    QString title, runText;

    explicit WindowWatch(bool sendEsc) {
        QObject::connect(&timer, &QTimer::timeout, [this, sendEsc] {
            QWidget* w = PackWindow();
            if (w == nullptr) return;
            ++pumps;
            if (escSent) ++pumpsAfterEsc;
            title = w->windowTitle();
            runText = w->findChild<QLabel*>(QStringLiteral("ProgLab"))->text();
            escHintShown = w->findChild<QLabel*>(QStringLiteral("WaitLab"))->isVisible();
            maxMultiBar = std::max(maxMultiBar, w->findChild<QProgressBar*>(QStringLiteral("MultiProgBar"))->value());
            if (sendEsc && !escSent) {
                QTest::keyClick(w, Qt::Key_Escape);
                escSent = true;
            }
        });
        timer.start(0);
    }
    QTimer timer;
};

}  // namespace

class LibraryWindowTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        CqDRunMessage(nullptr, nullptr, nullptr, nullptr);
        QCOMPARE(QApplication::topLevelWidgets().size(), 0);
    }

    // ---- boxes ----

    void argumentErrorsShowOneBoxEach_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("errorNumb");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("no stocks, no parts") << 0 << 1
                                             << QStringList{ErrorText(1, "Stock array index out of range"),
                                                            ErrorText(2, "Part array index out of range")};
        QTest::newRow("bad stock length") << 1 << 5 << QStringList{ErrorText(5, "Stock Length array data error")};
        QTest::newRow("bad setting") << 2 << 25 << QStringList{ErrorText(25, "Error Opt.Settings")};
        QTest::newRow("stock count differs")
            << 3 << 3 << QStringList{ErrorText(3, "Stock array index difference")};
    }

    void argumentErrorsShowOneBoxEach() {
        QFETCH(int, mode);
        QFETCH(int, errorNumb);
        QFETCH(QStringList, boxes);
        Task t = SmallTask();
        t.errorMsgs = 1;
        t.runMsgMode = 2;
        if (mode == 0) {
            t = NoStocksTask(1);
            t.partLth.clear();
            t.partMrk.clear();
            t.partQty.clear();
        }
        if (mode == 1) t.stockLth[1] = 0;
        if (mode == 2) t.runMsgMode = -2;
        if (mode == 3) t.stockQty.pop_back();
        BoxWatcher watcher;
        Outcome o;
        if (mode == 3) {
            // The quantity array counts one group less than the lengths.
            auto sl = Counted<int32_t, 12>(t.stockLth, StockCheck, 2);
            auto sc = Counted<int32_t, 12>(t.stockCst, 0, 2);
            auto sq = Counted<int16_t, 12>(t.stockQty, 0, 1);
            auto pl = Counted<int32_t, 22>(t.partLth, PartCheck, 4);
            auto pm = Counted<int32_t, 22>(t.partMrk, 0, 4);
            auto pq = Counted<int16_t, 22>(t.partQty, 0, 4);
            int32_t* r = o.ret.data();
            CqDPackG5(&o.error, &t.errorMsgs, 0, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 4, 10, 0, 0, 5, 0, 2, 0, 0, 0, 0,
                      sl.data(), sc.data(), sq.data(), pl.data(), pm.data(), pq.data(), &r[0], &r[1], &r[2], &r[3],
                      &r[4], &r[5], &r[6], &r[7], &r[8], &r[9], &r[10], &r[11], &r[12], &r[13], &r[14], &r[15],
                      &r[16], &r[17], o.stockGrNo.data(), o.partGrNo.data(), o.partStockNo.data(),
                      o.stockLayNo.data(), o.stockPatNo.data(), o.stockParts.data(), o.stockWaste.data());
        } else {
            o = Pack(t);
        }
        QCOMPARE(o.error, errorNumb);
        QCOMPARE(int(watcher.Boxes().size()), boxes.size());
        for (int i = 0; i < boxes.size(); ++i) {
            const cqcut_test::SeenBox& b = watcher.Boxes()[static_cast<std::size_t>(i)];
            QCOMPARE(b.Text, boxes[i]);
            QCOMPARE(b.Title, QStringLiteral("Error"));
            QCOMPARE(b.Icon, QMessageBox::Critical);
            QCOMPARE(b.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        }
        QCOMPARE(QApplication::topLevelWidgets().size(), 0);
    }

    void withoutErrorMessagesNoBox() {
        BoxWatcher watcher;
        const Outcome o = Pack(NoStocksTask(0));
        QCOMPARE(o.error, 1);
        QCOMPARE(watcher.Boxes().size(), std::size_t{0});
    }

    void inputDumpComesFirst() {
        BoxWatcher watcher;
        const Outcome o = Pack(NoStocksTask(2));
        QCOMPARE(o.error, 1);
        const std::vector<cqcut_test::SeenBox>& b = watcher.Boxes();
        QCOMPARE(b.size(), std::size_t{3});
        QCOMPARE(b[0].Text, Shown(DumpArguments));
        QCOMPARE(b[0].Icon, QMessageBox::Information);
        QCOMPARE(b[1].Text, Shown(DumpArrays));
        QCOMPARE(b[1].Icon, QMessageBox::Information);
        QCOMPARE(b[2].Text, ErrorText(1, "Stock array index out of range"));
        QCOMPARE(b[2].Icon, QMessageBox::Critical);
        for (const auto& box : b) QCOMPARE(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    void versionBox() {
        BoxWatcher watcher;
        CqDisplayVersion();
        QCOMPARE(watcher.Boxes().size(), std::size_t{1});
        QCOMPARE(watcher.Boxes()[0].Text, Shown(VersionText));
        QCOMPARE(watcher.Boxes()[0].Icon, QMessageBox::NoIcon);
        QCOMPARE(watcher.Boxes()[0].Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    // An error found after the window is up shows its box over the window
    // and takes the window down before the call returns.
    void errorWhileTheWindowIsShown() {
        Task t = SmallTask();
        t.stockLth = {400, 300};  // no part fits
        t.errorMsgs = 1;
        t.runMsgMode = 1;
        BoxWatcher watcher;
        bool windowUnderBox = false;
        watcher.OnPoll([&] {
            if (PackWindow() != nullptr) windowUnderBox = true;
        });
        const Outcome o = Pack(t);
        QCOMPARE(o.error, 21);
        QCOMPARE(watcher.Boxes().size(), std::size_t{1});
        QCOMPARE(watcher.Boxes()[0].Text, ErrorText(21, "No parts fit in any stock"));
        QVERIFY(windowUnderBox);
        QCOMPARE(QApplication::topLevelWidgets().size(), 0);
    }

    // ---- the window during a run ----

    void windowDuringARun_data() {
        QTest::addColumn<int>("runMsgMode");
        QTest::newRow("window without Esc hint") << 1;
        QTest::newRow("window with Esc hint") << 2;
    }

    void windowDuringARun() {
        QFETCH(int, runMsgMode);
        CqDRunMessage("", "Cutting bars", nullptr, "");
        Task t = SmallTask();
        t.runMsgMode = runMsgMode;
        WindowWatch watch(false);
        const Outcome o = Pack(t);
        VerifyPlan(o, t);
        QVERIFY(watch.pumps > 0);
        QCOMPARE(watch.escHintShown, runMsgMode >= 2);
        QCOMPARE(watch.title, QStringLiteral("Velto Optimizer "));
        QCOMPARE(watch.runText, QStringLiteral("Cutting bars"));
        QCOMPARE(QApplication::topLevelWidgets().size(), 0);
        // The window does not change the plan.
        t.runMsgMode = 0;
        QVERIFY(Pack(t) == o);
    }

    void noWindowWithoutProgress_data() {
        QTest::addColumn<int>("runMsgMode");
        QTest::newRow("-1") << -1;
        QTest::newRow("0") << 0;
    }

    void noWindowWithoutProgress() {
        QFETCH(int, runMsgMode);
        Task t = SmallTask();
        t.runMsgMode = runMsgMode;
        WindowWatch watch(false);
        VerifyPlan(Pack(t), t);
        QCOMPARE(watch.pumps, 0);
    }

    // With the Esc hint, Esc ends the run sequence early and the best plan
    // so far comes back as a normal result.
    void escapeEndsTheRun() {
        Task t = BusyTask();
        t.runMsgMode = 1;
        WindowWatch full(true);
        const Outcome withoutAbort = Pack(t);
        full.timer.stop();
        VerifyPlan(withoutAbort, t);
        QVERIFY(full.escSent);

        t.runMsgMode = 2;
        WindowWatch aborted(true);
        const Outcome o = Pack(t);
        aborted.timer.stop();
        VerifyPlan(o, t);
        QVERIFY(aborted.escSent);
        // Stopping early keeps the best of a shorter sequence.
        QVERIFY(o.ret[0] <= withoutAbort.ret[0]);
        // After Esc only the end of the current search and run pass
        // through the queue; without the hint the sequence goes on.
        QVERIFY2(aborted.pumpsAfterEsc <= 4, qPrintable(QString::number(aborted.pumpsAfterEsc)));
        QVERIFY2(full.pumpsAfterEsc > aborted.pumpsAfterEsc,
                 qPrintable(QStringLiteral("%1 vs %2").arg(full.pumpsAfterEsc).arg(aborted.pumpsAfterEsc)));
        QCOMPARE(QApplication::topLevelWidgets().size(), 0);
    }

    // The scan shows its own window with its own texts; Esc in it ends the
    // passes and the best size so far comes back.
    void scanWindow() {
        CqDRunMessageSRS("Size scan", nullptr, "Esc ends the scan", nullptr);
        int32_t stockLth[12] = {3, 6000, 250, 3000, StockCheck};
        int32_t stockCst[12] = {3, 0, 0, 0, 0};
        int16_t stockQty[12] = {3};
        const Task t = BusyTask();
        auto pl = Counted<int32_t, 22>(t.partLth, PartCheck, static_cast<int>(t.partLth.size()));
        auto pm = Counted<int32_t, 22>(t.partMrk, 0, static_cast<int>(t.partLth.size()));
        auto pq = Counted<int16_t, 22>(t.partQty, 0, static_cast<int>(t.partLth.size()));
        int updates = 0;
        bool escSent = false;
        QString title, escText;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() != QLatin1String("WaitFormSRS") || !w->isVisible()) continue;
                ++updates;
                title = w->windowTitle();
                escText = w->findChild<QLabel*>(QStringLiteral("WaitLab"))->text();
                if (updates == 3 && !escSent) {
                    QTest::keyClick(w, Qt::Key_Escape);
                    escSent = true;
                }
            }
        });
        timer.start(0);
        Outcome o;
        const int32_t msgs = 1;
        int32_t* r = o.ret.data();
        CqDScanG5(&o.error, &msgs, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 4, 10, 0, 0, 5, 0, 2, 0, 0, 0, 0, stockLth,
                  stockCst, stockQty, pl.data(), pm.data(), pq.data(), &r[0], &r[1], &r[2], &r[3], &r[4], &r[5],
                  &r[6], &r[7], &r[8], &r[9], &r[10], &r[11], &r[12], &r[13], &r[14], &r[15], &r[16], &r[17],
                  o.stockGrNo.data(), o.partGrNo.data(), o.partStockNo.data(), o.stockLayNo.data(),
                  o.stockPatNo.data(), o.stockParts.data(), o.stockWaste.data());
        timer.stop();
        CqDRunMessageSRS(nullptr, nullptr, nullptr, nullptr);
        QCOMPARE(o.error, Untouched);
        QVERIFY(escSent);
        // Esc ends the first pass after its third solve (13 candidates).
        QCOMPARE(updates, 3);
        QCOMPARE(title, QStringLiteral("Size scan"));
        QCOMPARE(escText, QStringLiteral("Esc ends the scan"));
        QCOMPARE(stockLth[0], 1);
        QVERIFY(stockLth[1] == 6000 || stockLth[1] == 5750 || stockLth[1] == 5500);
        QCOMPARE(QApplication::topLevelWidgets().size(), 0);
    }

    // ---- callers that break the rules ----

    // A handler that calls again while a call runs on the GUI thread (from
    // the progress window's pumping or from a box's event loop) is refused
    // with 30 at once: it reads and writes nothing but ErrorNumb, shows no
    // box, and the running call ends as if undisturbed.
    void nestedCallIsRefused_data() {
        QTest::addColumn<int>("errorMsgs");
        QTest::addColumn<int>("runMsgMode");
        QTest::newRow("during the progress window") << 0 << 2;
        QTest::newRow("during the input dump") << 2 << 0;
    }

    void nestedCallIsRefused() {
        QFETCH(int, errorMsgs);
        QFETCH(int, runMsgMode);
        Task t = BusyTask();
        t.intensity = 3;
        const Outcome reference = Pack(t);
        t.errorMsgs = errorMsgs;
        t.runMsgMode = runMsgMode;

        std::vector<int32_t> codes;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (codes.size() >= 6) return;
            // The same task, a per-piece call without any arrays and a scan
            // without any arrays: none of them may touch anything.
            Outcome o = Pack(SmallTask());
            QVERIFY(o == Outcome{30});
            int32_t e = Untouched, msgs = 1;
            CqDPackB5(&e, &msgs, 0, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 4, 10, 0, 0, 5, 0, 2, 0, 0, 0, 0, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr);
            codes.push_back(o.error);
            codes.push_back(e);
            e = Untouched;
            CqDScanG5(&e, &msgs, 0, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 4, 10, 0, 0, 5, 0, 2, 0, 0, 0, 0, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            codes.push_back(e);
        });
        timer.start(0);
        BoxWatcher watcher;
        const Outcome o = Pack(t);
        timer.stop();
        QVERIFY(!codes.empty());
        for (int32_t code : codes) QCOMPARE(code, 30);
        QVERIFY(o == reference);
        // Only the two boxes of the input dump, none for the refusals.
        QCOMPARE(watcher.Boxes().size(), std::size_t(errorMsgs > 1 ? 2 : 0));
        QCOMPARE(QApplication::topLevelWidgets().size(), 0);
        // The guard is released: the next call runs normally.
        VerifyPlan(Pack(SmallTask()), SmallTask());
    }

    // Calls from worker threads while the GUI thread runs a call with its
    // window: the workers get no window and no box, their box texts go to
    // standard error, and every result is the one of the same call alone.
    void workerThreadsGetNoWindow() {
        Task gui = BusyTask();
        gui.intensity = 3;
        const Outcome guiAlone = Pack(gui);
        gui.runMsgMode = 2;
        Task worker = SmallTask();
        worker.runMsgMode = 2;
        worker.errorMsgs = 2;
        Task refused = NoStocksTask(1);
        refused.runMsgMode = 2;
        const Outcome workerAlone = Pack(SmallTask());

        StderrCapture capture;
        std::vector<Outcome> workerResults, refusedResults;
        std::thread w([&] {
            for (int i = 0; i < 4; ++i) {
                workerResults.push_back(Pack(worker));
                refusedResults.push_back(Pack(refused));
            }
        });
        BoxWatcher watcher;
        WindowWatch watch(false);
        const Outcome o = Pack(gui);
        w.join();
        const QString err = QString::fromStdString(capture.Stop());

        QVERIFY(watch.pumps > 0);
        QVERIFY(o == guiAlone);
        for (const Outcome& r : workerResults) QVERIFY(r == workerAlone);
        for (const Outcome& r : refusedResults) QCOMPARE(r.error, 1);
        QCOMPARE(watcher.Boxes().size(), std::size_t{0});
        QCOMPARE(err.count(QStringLiteral("DLL input arguments received:")), 4);
        QCOMPARE(err.count(QStringLiteral("CqD: Stock array index out of range (#1).")), 4);
        QCOMPARE(QApplication::topLevelWidgets().size(), 0);
    }

    // Without the Esc hint Esc is noted but does not stop anything: the plan
    // is the one of an undisturbed call.
    void escapeWithoutHintChangesNothing() {
        Task t = BusyTask();
        t.runMsgMode = 0;
        const Outcome reference = Pack(t);
        t.runMsgMode = 1;
        WindowWatch watch(true);
        const Outcome o = Pack(t);
        watch.timer.stop();
        QVERIFY(watch.escSent);
        QVERIFY(o == reference);
    }
};

// A host without any Qt application: no window, box texts on standard error.
class LibraryHeadlessTest : public QObject {
    Q_OBJECT

private slots:
    void boxTextsGoToStandardError() {
        StderrCapture capture;
        const Outcome o = Pack(NoStocksTask(2));
        CqDisplayVersion();
        const std::string out = capture.Stop();
        QCOMPARE(o.error, 1);
        const std::string expected =
            DumpArguments + "\r" + DumpArrays + "\r" + "CqD: Stock array index out of range (#1).\r" + VersionText + "\r";
        QCOMPARE(QString::fromStdString(out), Shown(expected));
    }

    void runWithProgressShowsNothing() {
        Task t = SmallTask();
        t.runMsgMode = 2;
        t.errorMsgs = 1;
        StderrCapture capture;
        const Outcome o = Pack(t);
        QCOMPARE(QString::fromStdString(capture.Stop()), QString());
        VerifyPlan(o, t);
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void errorAfterTheWindowWouldShow() {
        Task t = SmallTask();
        t.stockLth = {400, 300};
        t.errorMsgs = 1;
        t.runMsgMode = 2;
        StderrCapture capture;
        const Outcome o = Pack(t);
        QCOMPARE(o.error, 21);
        QCOMPARE(QString::fromStdString(capture.Stop()), QStringLiteral("CqD: No parts fit in any stock (#21).\n"));
    }
};

int main(int argc, char** argv) {
    return cqcut_test::RunWindowTests<LibraryWindowTest, LibraryHeadlessTest>(argc, argv);
}

#include "library_window_qttest.moc"
