// "Capture on a Remote Host": asks for the host ([user@]host[:port]), the
// remote interface, and whether this window's capture filters go along.
// Start checks the host text; the last host and interface are remembered in
// the settings (section "RemoteCapture").
#pragma once

#include "capture/remote_command.h"

#include <QDialog>

#include <map>

class QCheckBox;
class QLineEdit;

class RemoteCaptureDialog : public QDialog
{
    Q_OBJECT
public:
    enum Control {
        IDC_REMOTE_START = 1,
        IDC_REMOTE_CANCEL = 2,
        IDC_REMOTE_HOST = 1501,
        IDC_REMOTE_INTERFACE = 1502,
        IDC_REMOTE_USE_FILTERS = 1503,
    };

    explicit RemoteCaptureDialog(QWidget *parent = nullptr);

    // What to capture; valid after Start.
    capture::RemoteCaptureRequest request() const;
    QWidget *control(int id) const;

public slots:
    // Start: refuses a host text that cannot be used, or an empty interface,
    // with its message; otherwise remembers the choices and ends with OK.
    void accept() override;

private:
    QLineEdit *m_host = nullptr;
    QLineEdit *m_interface = nullptr;
    QCheckBox *m_useFilters = nullptr;
    std::map<int, QWidget *> m_controls;
};
