// harnix: the desktop test program of the cqcut library.
#include <QApplication>

#include "MainWindow.h"
#include "WaitMsg.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The application title is also the caption of the program's message
    // boxes and of the library's version box.
    QApplication::setApplicationName(QString::fromLatin1(harnix::ApplicationTitle));
    harnix::TMainForm MainForm;
    harnix::TWaitMsgForm WaitMsgForm;
    MainForm.WaitMsgForm = &WaitMsgForm;
    MainForm.show();
    return app.exec();
}
