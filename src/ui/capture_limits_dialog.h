// "Capture Limits...": where a capture stops by itself, after so many
// packets, megabytes or minutes, each optional, and whether only the newest
// megabytes are kept, in a ring of files. OK remembers the choices in
// the settings; the next capture, local or remote, keeps to them.
#pragma once

#include "capture/capture_limits.h"

#include <QDialog>

class QCheckBox;
class QSpinBox;

class CaptureLimitsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CaptureLimitsDialog(const capture::CaptureLimits &limits, QWidget *parent = nullptr);

    // What the controls say now (an unchecked limit is 0).
    capture::CaptureLimits limits() const;

    // One row per limit: its check box and its number.
    enum class Row { Packets, Megabytes, Minutes };
    QCheckBox *checkBox(Row row) const { return m_rows[int(row)].check; }
    QSpinBox *spinBox(Row row) const { return m_rows[int(row)].number; }
    // The ring: its check box, the megabytes kept and the size of its files.
    QCheckBox *ringBox() const { return m_ring; }
    QSpinBox *ringMegabytes() const { return m_ringMegabytes; }
    QSpinBox *ringFileMegabytes() const { return m_ringFileMegabytes; }

private:
    struct LimitRow
    {
        QCheckBox *check = nullptr;
        QSpinBox *number = nullptr;
    };
    LimitRow m_rows[3];
    QCheckBox *m_ring = nullptr;
    QSpinBox *m_ringMegabytes = nullptr;
    QSpinBox *m_ringFileMegabytes = nullptr;
};
