// The wait window: a small dialog-framed window without title-bar buttons
// that says "Please wait..." while a library call runs. It exists from
// start to end and is visible only during a call; the run sets its caption
// before showing it.
#pragma once

#include <QWidget>

class QLabel;

namespace harnix {

class TWaitMsgForm : public QWidget {
    Q_OBJECT

public:
    static constexpr int DesignWidth = 389;
    static constexpr int DesignHeight = 84;

    TWaitMsgForm();

    QLabel* Label1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace harnix
