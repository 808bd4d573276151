// tollam: the compact test program of the cutting library. It loads the
// library when a call is first made, so it starts without it.
#include <QApplication>

#include "Form1.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(tollam::ProgramTitle));
    tollam::Form1 form;
    form.show();
    return QApplication::exec();
}
