// The F3 accelerator: F3 without modifiers, pressed in any window of the
// program (modal children included), delivers "Find next match" to the main dialog.
#pragma once

#include <QObject>
#include <QPointer>

#include "ui/tidewell_dlg.h"

class AcceleratorFilter : public QObject
{
    Q_OBJECT
public:
    explicit AcceleratorFilter(QObject *parent = nullptr) : QObject(parent) { }
    void setTarget(CTidewellDlg *dialog) { m_target = dialog; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<CTidewellDlg> m_target;
};
