// Helpers of the window tests: a runner that starts the tests with or
// without a Qt application, a capture of standard error, and a watcher that
// notes and closes every message box the library opens.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QtTest/QtTest>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace cqcut_test {

// Runs the GUI test object under a QApplication, or the headless one
// without any application object when "--headless" is given.
template <typename GuiTest, typename HeadlessTest>
int RunWindowTests(int argc, char** argv) {
    bool headless = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0)
            headless = true;
        else
            args.push_back(argv[i]);
    }
    int n = static_cast<int>(args.size());
    args.push_back(nullptr);
    if (headless) {
        HeadlessTest t;
        return QTest::qExec(&t, n, args.data());
    }
    QApplication app(n, args.data());
    GuiTest t;
    return QTest::qExec(&t, n, args.data());
}

// Redirects file descriptor 2 into a temporary file until Stop().
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = dup(2);
        if (file_ != nullptr && saved_ >= 0) dup2(fileno(file_), 2);
    }
    ~StderrCapture() { Stop(); }

    std::string Stop() {
        if (file_ == nullptr) return text_;
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, 2);
            close(saved_);
        }
        std::rewind(file_);
        char buf[4096];
        std::size_t got = 0;
        while ((got = std::fread(buf, 1, sizeof buf, file_)) > 0) text_.append(buf, got);
        std::fclose(file_);
        file_ = nullptr;
        return text_;
    }

private:
    std::FILE* file_ = nullptr;
    int saved_ = -1;
    std::string text_;
};

// What one message box showed.
struct SeenBox {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
    Qt::TextFormat Format = Qt::AutoText;
    bool Modal = false;
    int TopLevelWindows = 0;  // visible top-level widgets besides the box
};

// Polls for the active modal widget; every message box found is noted and
// closed with its OK button.
class BoxWatcher {
public:
    BoxWatcher() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(5);
    }

    const std::vector<SeenBox>& Boxes() const { return boxes_; }

    // Called on every poll before a box is looked for.
    void OnPoll(std::function<void()> f) { onPoll_ = std::move(f); }

private:
    void Poll() {
        if (onPoll_) onPoll_();
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || box == last_) return;
        last_ = box;
        SeenBox seen;
        seen.Title = box->windowTitle();
        seen.Text = box->text();
        seen.Icon = box->icon();
        seen.Buttons = box->standardButtons();
        seen.Format = box->textFormat();
        seen.Modal = box->isModal();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != box && w->isVisible()) ++seen.TopLevelWindows;
        boxes_.push_back(seen);
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->done(0);
    }

    QTimer timer_;
    std::vector<SeenBox> boxes_;
    QPointer<QMessageBox> last_;
    std::function<void()> onPoll_;
};

// A box text as shown: the library separates lines with carriage returns.
inline QString Shown(const std::string& text) {
    QString t = QString::fromStdString(text);
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

}  // namespace cqcut_test
