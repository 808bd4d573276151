#include "WaitMsg.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QScreen>

namespace harnix {

TWaitMsgForm::TWaitMsgForm() : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("WaitMsgForm"));
    setWindowTitle(QStringLiteral("Please wait"));
    setFixedSize(DesignWidth, DesignHeight);
    setCursor(Qt::WaitCursor);

    Label1 = new QLabel(QStringLiteral("Please wait..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The design font is a 23-pixel sans-serif; the system's default
    // sans-serif stands in for it.
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(23);
    Label1->setFont(font);
    QPalette pal = Label1->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(pal);
    Label1->move(136, 24);
    Label1->adjustSize();
}

// Centred on the desktop each time it appears.
void TWaitMsgForm::showEvent(QShowEvent* event) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    QWidget::showEvent(event);
}

}  // namespace harnix
