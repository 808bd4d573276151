// tollam on the offscreen platform: real clicks and keys on the window,
// texts read from its fields, lists and message boxes. The calls go either
// to a stub library that returns chosen plans, errors and transfer-check
// faults, or to the built library, which sits next to this test program as
// it sits next to tollam.
#include <dlfcn.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QtTest>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Form1.h"
#include "stub_control.h"
#include "transfer_check.h"

using tollam::Form1;
using tollam::LibraryBinder;

namespace {

const char* const StubFile = TOLLAM_STUB;
const char* const GroupedOnlyStubFile = TOLLAM_STUB_GROUPED_ONLY;
const char* const MissingFile = "/nonexistent-tollam-dir/libcqcut_aa.so.5";

struct Box {
    QString Title;
    QString Text;
    QMessageBox::StandardButtons Buttons;
};

// Closes every message box from a timer, noting what it showed.
class BoxWatcher {
public:
    BoxWatcher() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(10);
    }
    const std::vector<Box>& Boxes() const { return boxes_; }
    QStringList Texts() const {
        QStringList texts;
        for (const Box& b : boxes_) texts << b.Text;
        return texts;
    }

private:
    void Poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || box == last_) return;
        last_ = box;
        boxes_.push_back({box->windowTitle(), box->text(), box->standardButtons()});
        box->button(QMessageBox::Ok) != nullptr ? box->button(QMessageBox::Ok)->click() : box->done(0);
    }

    QTimer timer_;
    std::vector<Box> boxes_;
    QPointer<QMessageBox> last_;
};

tollam_stub::Control& StubOf(const char* file) {
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) qFatal("stub library: %s", dlerror());
    auto get = reinterpret_cast<tollam_stub::Control* (*)()>(dlsym(handle, "StubGetControl"));
    if (get == nullptr) qFatal("stub library: %s", dlerror());
    return *get();
}

tollam_stub::Control& Stub() { return StubOf(StubFile); }

// What the loader itself says about a file that cannot be loaded.
QString LoaderError(const char* file) {
    if (dlopen(file, RTLD_NOW | RTLD_LOCAL) != nullptr) return QStringLiteral("(loaded)");
    return QString::fromLocal8Bit(dlerror());
}

// The plan the stub returns: part 3 on stock 2, which is the last stock,
// part 12 on stock 10, part 20 on no stock.
constexpr int16_t PlanStock[21] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 10, 7, 7, 8, 8, 9, 9, 10, 0};
constexpr int PlanLastStock = 2;

void SetPlan(tollam_stub::Control& c) {
    for (int i = 1; i <= 20; ++i) {
        c.PartStockNo[i] = PlanStock[i];
        c.PartGrNo[i] = static_cast<int16_t>(21 - i);  // not the real groups: the list must show the array
        ++c.StockParts[PlanStock[i]];
    }
    c.StockParts[0] = 0;
    for (int k = 1; k <= 10; ++k) {
        c.StockWaste[k] = 10 * k + 1;
        c.StockLayNo[k] = static_cast<int16_t>(k);
        c.StockPatNo[k] = static_cast<int16_t>(k);
        c.StockGrNo[k] = 1;
    }
    c.Ret[1] = 87654;  // RetUtilization
    c.Ret[2] = 9;      // RetStocksUsed
    c.Ret[3] = 17;     // RetPartsUsed
    c.Ret[5] = 321;    // RetTotalWaste
    c.Ret[7] = PlanLastStock;
}

const QStringList PartLengthList{
    "i    PartLength(i)", "", "1       162", "2       162", "3       162", "4       162", "5       162",
    "6       94", "7       94", "8       94", "9       94", "10     94", "11     48", "12     48", "13     48",
    "14     48", "15     48", "16     48", "17     48", "18     48", "19     48", "20     48"};

const QStringList Headers{"i    PartLength(i)", "i    PartGrNo(i)", "i   PartStockNo(i)", "k   Parts in Stock(k)",
                          "k    Length - Waste"};

Form1* Current = nullptr;  // the window under test, for the stub's callback

}  // namespace

class TollamTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Form1> form_;
    std::unique_ptr<BoxWatcher> boxes_;

    bool Open(std::vector<std::string> files) {
        form_ = std::make_unique<Form1>(LibraryBinder(std::move(files)));
        Current = form_.get();
        form_->show();
        return QTest::qWaitForWindowExposed(form_.get());
    }
    bool OpenWithStub() { return Open({StubFile}); }

    template <typename T>
    T* Child(const char* name) const {
        T* child = form_->findChild<T*>(QString::fromLatin1(name));
        if (child == nullptr) qFatal("no widget %s", name);
        return child;
    }
    QString Text(const char* name) const { return Child<QLineEdit>(name)->text(); }
    QStringList Lines(const char* name) const {
        QStringList lines;
        auto* list = Child<QListWidget>(name);
        for (int r = 0; r < list->count(); ++r) lines << list->item(r)->text();
        return lines;
    }
    // The line of item i (1-based) of a list, behind its header and second line.
    QString Item(const char* name, int i) const { return Lines(name).value(i + 1); }
    void Click(const char* name, int times = 1) {
        for (int n = 0; n < times; ++n) QTest::mouseClick(Child<QAbstractButton>(name), Qt::LeftButton);
    }
    void ChooseMode(int mode) { Click(mode == 0 ? "Option1" : "Option2"); }

    // The fields and lists as they are before a call has returned a plan.
    void VerifyEmptyResults() {
        QCOMPARE(Text("NumberText"), QStringLiteral("20"));
        QCOMPARE(Text("StocksText"), QStringLiteral("10"));
        QCOMPARE(Text("LeftText"), QStringLiteral("20"));
        QCOMPARE(Text("UsedText"), QStringLiteral("0"));
        QCOMPARE(Text("WastText"), QStringLiteral("0"));
        QCOMPARE(Text("UtilText"), QStringLiteral("0"));
        QCOMPARE(Lines("List1"), PartLengthList);
        QCOMPARE(Lines("List2"), (QStringList{Headers[1], ""}));
        QCOMPARE(Lines("List3"), (QStringList{Headers[2], "       = k"}));
        QCOMPARE(Lines("List4"), (QStringList{Headers[3], ""}));
        QCOMPARE(Lines("List5"), (QStringList{Headers[4], ""}));
    }

    // Clicks "Call DLL" from the event loop and returns the program's exit
    // status once the window has ended it.
    int CallUntilExit() {
        QTimer::singleShot(0, form_.get(), [this] { Click("Command4"); });
        return QApplication::exec();
    }

private slots:
    void init() {
        Stub() = tollam_stub::Control{};
        StubOf(GroupedOnlyStubFile) = tollam_stub::Control{};
        boxes_ = std::make_unique<BoxWatcher>();
    }
    void cleanup() {
        form_.reset();
        Current = nullptr;
        boxes_.reset();
    }

    void startShowsHeadersAndPartLengths() {
        QVERIFY(OpenWithStub());
        VerifyEmptyResults();
        QCOMPARE(Text("LengthText"), QStringLiteral("350"));
        QVERIFY(!Child<QLabel>("WaitLabel")->isVisible());
        QVERIFY(Child<QAbstractButton>("Option1")->isChecked());
        QVERIFY(form_->windowTitle().contains(QStringLiteral("Velto")));
        QCOMPARE(Stub().GroupedCalls + Stub().PerPieceCalls, 0);
    }

    void arrowButtonsStayBetween200And500() {
        QVERIFY(OpenWithStub());
        for (int n = 1; n <= 20; ++n) {
            Click("Command1");
            QCOMPARE(Text("LengthText").toInt(), std::min(350 + 10 * n, 500));
        }
        for (int n = 1; n <= 31; ++n) {
            Click("Command2");
            QCOMPARE(Text("LengthText").toInt(), std::max(500 - 10 * n, 200));
        }
        Click("Command1");
        QCOMPARE(Text("LengthText"), QStringLiteral("210"));
    }

    void callPassesTheFixedTask_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("longer");
        QTest::addColumn<int>("shorter");
        QTest::addColumn<int>("length");
        QTest::newRow("grouped, 350") << 0 << 0 << 0 << 350;
        QTest::newRow("per-piece, 400") << 1 << 5 << 0 << 400;
        QTest::newRow("grouped, 320") << 0 << 0 << 3 << 320;
    }
    void callPassesTheFixedTask() {
        QFETCH(int, mode);
        QFETCH(int, longer);
        QFETCH(int, shorter);
        QFETCH(int, length);
        QVERIFY(OpenWithStub());
        tollam_stub::Control& c = Stub();
        SetPlan(c);
        ChooseMode(mode);
        Click("Command1", longer);
        Click("Command2", shorter);
        Click("Command4");  // leaves results behind: the second call must start from zero
        static bool waitShown = false;
        waitShown = false;
        c.During = [] { waitShown = Current->findChild<QLabel*>(QStringLiteral("WaitLabel"))->isVisible(); };
        Click("Command4");

        QVERIFY(boxes_->Boxes().empty());
        QVERIFY(waitShown);
        QVERIFY(!Child<QLabel>("WaitLabel")->isVisible());
        QCOMPARE(mode == 0 ? c.GroupedCalls : c.PerPieceCalls, 2);
        QCOMPARE(mode == 0 ? c.PerPieceCalls : c.GroupedCalls, 0);
        QCOMPARE(c.ErrorNumbIn, 0);
        QCOMPARE(c.ErrorMsgs, 1);
        const std::vector<int32_t> settings(std::begin(c.Settings), std::end(c.Settings));
        QCOMPARE(settings, (std::vector<int32_t>{0, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 555, 20, 0, 2}));
        for (int32_t r : c.Reserved) QCOMPARE(r, 0);
        for (int32_t t : c.Targets) QCOMPARE(t, 0);

        const int32_t sc = cqcut_testers::StockTransferCheck;
        const int32_t pc = cqcut_testers::PartTransferCheck;
        auto head = [](const auto& a, int n) { return std::vector<int32_t>(a, a + n); };
        if (mode == 0) {
            QCOMPARE(head(c.StockLth, 4), (std::vector<int32_t>{1, length, sc, 0}));
            QCOMPARE(head(c.StockCst, 4), (std::vector<int32_t>{1, 0, sc, 0}));
            QCOMPARE(head(c.StockQty, 4), (std::vector<int32_t>{1, 10, sc, 0}));
            QCOMPARE(head(c.PartLth, 6), (std::vector<int32_t>{3, 162, 94, 48, pc, 0}));
            QCOMPARE(head(c.PartMrk, 6), (std::vector<int32_t>{3, 0, 0, 0, pc, 0}));
            QCOMPARE(head(c.PartQty, 6), (std::vector<int32_t>{3, 5, 5, 10, pc, 0}));
        } else {
            std::vector<int32_t> stocks(13, length), costs(13, 0), parts(23, 48), marks(23, 0);
            stocks[0] = costs[0] = 10;
            stocks[11] = costs[11] = sc;
            stocks[12] = costs[12] = 0;
            parts[0] = marks[0] = 20;
            for (int i = 1; i <= 10; ++i) parts[static_cast<std::size_t>(i)] = i <= 5 ? 162 : 94;
            parts[21] = marks[21] = pc;
            parts[22] = marks[22] = 0;
            QCOMPARE(head(c.StockLth, 13), stocks);
            QCOMPARE(head(c.StockCst, 13), costs);
            QCOMPARE(head(c.PartLth, 23), parts);
            QCOMPARE(head(c.PartMrk, 23), marks);
        }
    }

    void listsShowTheReturnedArrays_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("longer");
        QTest::addColumn<QString>("length");
        QTest::newRow("grouped") << 0 << 0 << QStringLiteral("350");
        QTest::newRow("per-piece") << 1 << 5 << QStringLiteral("400");
    }
    void listsShowTheReturnedArrays() {
        QFETCH(int, mode);
        QFETCH(int, longer);
        QFETCH(QString, length);
        QVERIFY(OpenWithStub());
        SetPlan(Stub());
        ChooseMode(mode);
        Click("Command1", longer);
        Click("Command4");

        QVERIFY(boxes_->Boxes().empty());
        QCOMPARE(Text("NumberText"), QStringLiteral("20"));
        QCOMPARE(Text("StocksText"), QStringLiteral("10"));
        QCOMPARE(Text("LeftText"), QStringLiteral("3"));
        QCOMPARE(Text("UsedText"), QStringLiteral("9"));
        QCOMPARE(Text("WastText"), QStringLiteral("321"));
        QCOMPARE(Text("UtilText"), QStringLiteral("87.654"));
        QCOMPARE(Lines("List1"), PartLengthList);
        for (int l = 0; l < 5; ++l) {
            const QByteArray name = "List" + QByteArray::number(l + 1);
            QCOMPARE(Lines(name.constData()).size(), 22);
            QCOMPARE(Lines(name.constData()).first(), Headers[l]);
        }

        // Group numbers only come back from the grouped call.
        if (mode == 0) {
            QCOMPARE(Item("List2", 7), QStringLiteral("7       14"));
            QCOMPARE(Item("List2", 15), QStringLiteral("15     6"));
        } else {
            for (int i = 1; i <= 20; ++i)
                QCOMPARE(Item("List2", i), QString::number(i) + QString(i < 10 ? 7 : 5, ' ') + "0");
        }

        QCOMPARE(Lines("List3").at(1), QStringLiteral("       = k"));
        QCOMPARE(Item("List3", 3), QStringLiteral("3       2 - Last stock"));
        QCOMPARE(Item("List3", 4), QStringLiteral("4       2 - Last stock"));
        QCOMPARE(Item("List3", 12), QStringLiteral("12     10"));
        QCOMPARE(Item("List3", 20), QStringLiteral("20     0"));

        QCOMPARE(Item("List4", 3), QStringLiteral("2       2 - Last stock"));
        QCOMPARE(Item("List4", 11), QStringLiteral("6       1"));
        QCOMPARE(Item("List4", 12), QStringLiteral("10     2"));
        QCOMPARE(Item("List4", 20), QStringLiteral("0       0"));

        QCOMPARE(Item("List5", 3), QStringLiteral("2       %1   - 21").arg(length));
        QCOMPARE(Item("List5", 12), QStringLiteral("10     %1   - 101").arg(length));
        QCOMPARE(Item("List5", 20), QStringLiteral("0       0   - 0"));

        QCOMPARE(Lines("List3").filter(" - Last stock").size(), 2);
        QCOMPARE(Lines("List4").filter(" - Last stock").size(), 2);
        QCOMPARE(Lines("List5").filter(" - Last stock").size(), 0);
    }

    void transferChecksReportEachFault_data() {
        using namespace tollam_stub;
        QTest::addColumn<int>("mode");
        QTest::addColumn<uint>("spoil");
        QTest::addColumn<QStringList>("messages");
        const uint all = SpoilPartStockNo | SpoilStockLayNo | SpoilStockPatNo | SpoilStockParts | SpoilStockWaste |
                         SpoilStockGrNo | SpoilPartGrNo;
        const QStringList itemMessages{
            "Error DLL transfer check /PartStockNo", "Error DLL transfer check /StockLayNo",
            "Error DLL transfer check /StockPatNo", "Error DLL transfer check /StockParts",
            "Error DLL transfer check StockWaste"};
        const QStringList groupMessages{"Error DLL transfer check StockGrNo", "Error DLL transfer check PartGrNo"};
        QTest::newRow("grouped, none") << 0 << 0u << QStringList();
        QTest::newRow("grouped, all") << 0 << all << itemMessages + groupMessages;
        QTest::newRow("per-piece, all: no group checks") << 1 << all << itemMessages;
        QTest::newRow("grouped, waste and part groups")
            << 0 << uint(SpoilStockWaste | SpoilPartGrNo)
            << QStringList{"Error DLL transfer check StockWaste", "Error DLL transfer check PartGrNo"};
        QTest::newRow("per-piece, layouts") << 1 << uint(SpoilStockLayNo)
                                            << QStringList{"Error DLL transfer check /StockLayNo"};
    }
    void transferChecksReportEachFault() {
        QFETCH(int, mode);
        QFETCH(uint, spoil);
        QFETCH(QStringList, messages);
        QVERIFY(OpenWithStub());
        SetPlan(Stub());
        Stub().Spoil = spoil;
        ChooseMode(mode);
        Click("Command4");

        QCOMPARE(boxes_->Texts(), messages);
        for (const Box& b : boxes_->Boxes()) {
            QCOMPARE(b.Title, QStringLiteral("tollam"));
            QCOMPARE(b.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        }
        // The display goes on after the messages.
        QCOMPARE(Text("UtilText"), QStringLiteral("87.654"));
        QCOMPARE(Item("List3", 3), QStringLiteral("3       2 - Last stock"));
    }

    void libraryErrorLeavesTheResultsEmpty_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("error");
        QTest::newRow("grouped, -1") << 0 << -1;
        QTest::newRow("per-piece, -1") << 1 << -1;
        QTest::newRow("grouped, 5") << 0 << 5;
        QTest::newRow("per-piece, 21") << 1 << 21;
    }
    void libraryErrorLeavesTheResultsEmpty() {
        QFETCH(int, mode);
        QFETCH(int, error);
        QVERIFY(OpenWithStub());
        tollam_stub::Control& c = Stub();
        SetPlan(c);
        ChooseMode(mode);
        Click("Command4");
        QCOMPARE(Text("UtilText"), QStringLiteral("87.654"));

        c.ErrorNumb = error;
        Click("Command4");
        QCOMPARE(boxes_->Texts(), QStringList{QStringLiteral("DLL reports Error: %1").arg(error)});
        QCOMPARE(boxes_->Boxes().front().Title, QStringLiteral("tollam"));
        VerifyEmptyResults();

        // The next call starts from ErrorNumb 0 again.
        c.ErrorNumb = 0;
        Click("Command4");
        QCOMPARE(c.ErrorNumbIn, 0);
        QCOMPARE(boxes_->Boxes().size(), std::size_t{1});
        QCOMPARE(Text("UtilText"), QStringLiteral("87.654"));
    }

    void enterCallsAndEscCloses() {
        QVERIFY(OpenWithStub());
        QTest::keyClick(Child<QLineEdit>("LengthText"), Qt::Key_Return);
        QCOMPARE(Stub().GroupedCalls, 1);
        ChooseMode(1);
        QTest::keyClick(Child<QListWidget>("List1"), Qt::Key_Enter);
        QCOMPARE(Stub().PerPieceCalls, 1);
        QVERIFY(form_->isVisible());
        QTest::keyClick(Child<QLineEdit>("NumberText"), Qt::Key_Escape);
        QVERIFY(!form_->isVisible());
        QVERIFY(boxes_->Boxes().empty());
    }

    void exitButtonCloses() {
        QVERIFY(OpenWithStub());
        Click("Command5");
        QVERIFY(!form_->isVisible());
        QCOMPARE(Stub().GroupedCalls + Stub().PerPieceCalls, 0);
    }

    // The library keeps the message queue running while it works: a click
    // on "Call DLL" then starts no second call, and "Exit" waits for the
    // call to return.
    void clicksDuringTheCallStartNoSecondCall() {
        QVERIFY(OpenWithStub());
        SetPlan(Stub());
        static bool closedDuringCall = false;
        closedDuringCall = false;
        Stub().During = [] {
            QTest::mouseClick(Current->findChild<QAbstractButton*>(QStringLiteral("Command4")), Qt::LeftButton);
            QTest::mouseClick(Current->findChild<QAbstractButton*>(QStringLiteral("Command5")), Qt::LeftButton);
            closedDuringCall = !Current->isVisible();
        };
        Click("Command4");
        QCOMPARE(Stub().GroupedCalls, 1);
        QVERIFY(!closedDuringCall);
        QVERIFY(!form_->isVisible());
        QVERIFY(boxes_->Boxes().empty());
    }

    void looksForTheLibraryInEachPlaceInTurn() {
        QVERIFY(Open({MissingFile, StubFile}));
        Click("Command4");
        QCOMPARE(Stub().GroupedCalls, 1);
        QVERIFY(boxes_->Boxes().empty());
    }

    // Installed, tollam sits in bin/ and the library in the library folder
    // of the same install (lib/<multiarch>), wherever the tree was copied.
    void findsTheLibraryOfItsInstall() {
        if (tollam::InstalledLibraryDir[0] == '/') QSKIP("the install's library folder is absolute");
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString bin = root.path() + QStringLiteral("/bin");
        const QString libraryDir = QDir::cleanPath(bin + '/' + QString::fromUtf8(tollam::InstalledLibraryDir));
        QVERIFY(libraryDir.startsWith(root.path() + '/'));
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(libraryDir));
        QVERIFY(QFile::link(QString::fromUtf8(StubFile), libraryDir + '/' + tollam::LibraryFileName));

        const std::vector<std::string> candidates = LibraryBinder::CandidatesFor(bin.toStdString());
        QCOMPARE(candidates.size(), std::size_t{3});
        QCOMPARE(candidates.front(), (bin + '/' + tollam::LibraryFileName).toStdString());
        QCOMPARE(candidates.back(), std::string(tollam::LibraryFileName));
        QVERIFY(Open(candidates));
        Click("Command4");
        QCOMPARE(Stub().GroupedCalls, 1);
        QVERIFY(boxes_->Boxes().empty());
    }

    void missingLibraryEndsWithTheLoadersMessage_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no such file") << QStringList{MissingFile} << LoaderError(MissingFile);
        QTest::newRow("neither place") << QStringList{MissingFile, "libcqcut_aa_nowhere.so.5"}
                                       << LoaderError(MissingFile) + "\n" + LoaderError("libcqcut_aa_nowhere.so.5");
    }
    void missingLibraryEndsWithTheLoadersMessage() {
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        std::vector<std::string> names;
        for (const QString& f : files) names.push_back(f.toStdString());
        QVERIFY(Open(names));
        QVERIFY(expected.contains(QStringLiteral("No such file")));

        QCOMPARE(CallUntilExit(), tollam::ExitLibraryMissing);
        QVERIFY(tollam::ExitLibraryMissing != 0);
        QCOMPARE(boxes_->Texts(), QStringList{expected});
        QCOMPARE(boxes_->Boxes().front().Title, QStringLiteral("tollam"));
        VerifyEmptyResults();
    }

    // Each call is bound the first time it is used: a library without the
    // per-piece call serves grouped calls until the per-piece call is made.
    void missingExportEndsWithTheLoadersMessage() {
        QVERIFY(Open({GroupedOnlyStubFile}));
        Click("Command4");
        QCOMPARE(StubOf(GroupedOnlyStubFile).GroupedCalls, 1);
        QVERIFY(boxes_->Boxes().empty());

        void* handle = dlopen(GroupedOnlyStubFile, RTLD_NOW | RTLD_LOCAL);
        QVERIFY(handle != nullptr);
        QVERIFY(dlsym(handle, "CqDPackB5") == nullptr);
        const QString expected = QString::fromLocal8Bit(dlerror());
        QVERIFY(expected.contains(QStringLiteral("CqDPackB5")));

        ChooseMode(1);
        QCOMPARE(CallUntilExit(), tollam::ExitLibraryMissing);
        QCOMPARE(boxes_->Texts(), QStringList{expected});
    }

    void builtLibrarySolvesTheExample_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("longer");
        QTest::addColumn<int>("shorter");
        QTest::addColumn<int>("length");
        QTest::newRow("grouped, 350") << 0 << 0 << 0 << 350;
        QTest::newRow("per-piece, 350") << 1 << 0 << 0 << 350;
        QTest::newRow("grouped, 400") << 0 << 5 << 0 << 400;
        QTest::newRow("per-piece, 300") << 1 << 0 << 5 << 300;
    }
    // The library next to the program, as tollam finds it. Its plan is not
    // known in advance, so the texts are checked against each other: every
    // list line and every field must agree with the part-to-stock lines.
    void builtLibrarySolvesTheExample() {
        QFETCH(int, mode);
        QFETCH(int, longer);
        QFETCH(int, shorter);
        QFETCH(int, length);
        QVERIFY(Open(LibraryBinder::DefaultCandidates()));
        ChooseMode(mode);
        Click("Command1", longer);
        Click("Command2", shorter);
        QCOMPARE(Text("LengthText").toInt(), length);
        Click("Command4");
        QVERIFY2(boxes_->Boxes().empty(), qPrintable(boxes_->Texts().join(" | ")));

        const QRegularExpression itemLine(QStringLiteral("^(-?\\d+)( +)(-?\\d+)( - Last stock)?$"));
        const QRegularExpression wasteLine(QStringLiteral("^(\\d+)( +)(\\d+)   - (-?\\d+)$"));
        auto blanksFit = [](const QRegularExpressionMatch& m) {
            return m.captured(2).size() == (m.captured(1).toInt() < 10 ? 7 : 5);
        };
        std::map<int, int> partsOn, lengthOn;
        std::vector<int> stockOf(21), partLength(21);
        int last = 0;
        for (int i = 1; i <= 20; ++i) {
            const auto m1 = itemLine.match(Item("List1", i));
            const auto m3 = itemLine.match(Item("List3", i));
            QVERIFY(m1.hasMatch() && m3.hasMatch() && blanksFit(m3));
            QCOMPARE(m3.captured(1).toInt(), i);
            const int k = m3.captured(3).toInt();
            QVERIFY2(k >= 1 && k <= 10, "every part of the example is placed");
            stockOf[static_cast<std::size_t>(i)] = k;
            partLength[static_cast<std::size_t>(i)] = m1.captured(3).toInt();
            ++partsOn[k];
            lengthOn[k] += m1.captured(3).toInt();
            if (m3.lastCapturedIndex() == 4) {
                QVERIFY(last == 0 || last == k);
                last = k;
            }
        }
        for (int i = 1; i <= 20; ++i) {
            const int k = stockOf[static_cast<std::size_t>(i)];
            QCOMPARE(Item("List3", i).endsWith(QStringLiteral(" - Last stock")), k == last);
            const auto m4 = itemLine.match(Item("List4", i));
            QVERIFY(m4.hasMatch() && blanksFit(m4));
            QCOMPARE(m4.captured(1).toInt(), k);
            QCOMPARE(m4.captured(3).toInt(), partsOn[k]);
            QCOMPARE(m4.lastCapturedIndex() == 4, k == last);
            const auto m5 = wasteLine.match(Item("List5", i));
            QVERIFY(m5.hasMatch() && blanksFit(m5));
            QCOMPARE(m5.captured(1).toInt(), k);
            QCOMPARE(m5.captured(3).toInt(), length);
            QCOMPARE(m5.captured(4).toInt(), length - lengthOn[k]);  // no gaps in the example
            const int group = mode != 0 ? 0 : i <= 5 ? 1 : i <= 10 ? 2 : 3;
            QCOMPARE(Item("List2", i), QString::number(i) + QString(i < 10 ? 7 : 5, ' ') + QString::number(group));
        }

        // The fields leave the last stock out.
        int stocksUsed = 0;
        int waste = 0;
        for (const auto& [k, n] : partsOn)
            if (k != last) {
                ++stocksUsed;
                waste += length - lengthOn[k];
            }
        QCOMPARE(Text("NumberText"), QStringLiteral("20"));
        QCOMPARE(Text("StocksText"), QStringLiteral("10"));
        QCOMPARE(Text("UsedText").toInt(), stocksUsed);
        QCOMPARE(Text("LeftText").toInt(), last != 0 ? partsOn[last] : 0);
        QCOMPARE(Text("WastText").toInt(), waste);
        const double used = double(stocksUsed) * length;
        const double util = used > 0 ? 100.0 * (used - waste) / used : 0.0;
        QVERIFY2(std::abs(Text("UtilText").toDouble() - util) <= 0.0005 + 1e-9, qPrintable(Text("UtilText")));
    }
};

QTEST_MAIN(TollamTest)
#include "tollam_qttest.moc"
