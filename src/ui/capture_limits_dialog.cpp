#include "ui/capture_limits_dialog.h"

#include "ui/ui_texts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

CaptureLimitsDialog::CaptureLimitsDialog(const capture::CaptureLimits &limits, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8(texts::kCaptureLimitsTitle));
    const char *labels[3][2] = { { texts::kStopAfter, texts::kLimitPackets },
        { texts::kStopAfter, texts::kLimitMegabytes }, { texts::kStopAfter, texts::kLimitMinutes } };
    // Spin boxes hold an int: the dialog offers up to that, the settings take more.
    const std::uint64_t most[3] = { std::min<std::uint64_t>(capture::kMaxLimitPackets, INT_MAX),
        std::min<std::uint64_t>(capture::kMaxLimitMegabytes, INT_MAX), capture::kMaxLimitMinutes };
    const std::uint64_t values[3] = { limits.packets, limits.megabytes, limits.minutes };
    auto *grid = new QGridLayout;
    for (int row = 0; row < 3; ++row) {
        LimitRow &limit = m_rows[row];
        limit.check = new QCheckBox(QString::fromUtf8(labels[row][0]), this);
        limit.number = new QSpinBox(this);
        limit.number->setRange(1, int(most[row]));
        limit.number->setValue(int(std::clamp<std::uint64_t>(values[row], 1, most[row])));
        limit.check->setChecked(values[row] != 0);
        limit.number->setEnabled(values[row] != 0);
        connect(limit.check, &QCheckBox::toggled, limit.number, &QWidget::setEnabled);
        grid->addWidget(limit.check, row, 0);
        grid->addWidget(limit.number, row, 1);
        grid->addWidget(new QLabel(QString::fromUtf8(labels[row][1]), this), row, 2);
    }
    // The ring: "Keep only the newest [N] megabytes, in files of [M] megabytes".
    m_ring = new QCheckBox(QString::fromUtf8(texts::kRingKeepNewest), this);
    m_ringMegabytes = new QSpinBox(this);
    m_ringFileMegabytes = new QSpinBox(this);
    for (QSpinBox *box : { m_ringMegabytes, m_ringFileMegabytes })
        box->setRange(1, int(std::min<std::uint64_t>(capture::kMaxLimitMegabytes, INT_MAX)));
    m_ringMegabytes->setValue(limits.ring() ? int(std::min<std::uint64_t>(limits.ringMegabytes, INT_MAX)) : 200);
    m_ringFileMegabytes->setValue(limits.ring() ? int(std::min<std::uint64_t>(limits.ringFileMegabytes, INT_MAX)) : 10);
    m_ring->setChecked(limits.ring());
    // Files no larger than the ring they make up.
    connect(m_ringMegabytes, &QSpinBox::valueChanged, m_ringFileMegabytes, &QSpinBox::setMaximum);
    m_ringFileMegabytes->setMaximum(m_ringMegabytes->value());
    for (QSpinBox *box : { m_ringMegabytes, m_ringFileMegabytes }) {
        box->setEnabled(limits.ring());
        connect(m_ring, &QCheckBox::toggled, box, &QWidget::setEnabled);
    }
    grid->addWidget(m_ring, 3, 0);
    grid->addWidget(m_ringMegabytes, 3, 1);
    grid->addWidget(new QLabel(QString::fromUtf8(texts::kRingInFilesOf), this), 3, 2);
    grid->addWidget(m_ringFileMegabytes, 3, 3);
    grid->addWidget(new QLabel(QString::fromUtf8(texts::kLimitMegabytes), this), 3, 4);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
}

capture::CaptureLimits CaptureLimitsDialog::limits() const
{
    const auto valueOf = [this](Row row) -> std::uint64_t {
        const LimitRow &limit = m_rows[int(row)];
        return limit.check->isChecked() ? std::uint64_t(limit.number->value()) : 0;
    };
    capture::CaptureLimits limits;
    limits.packets = valueOf(Row::Packets);
    limits.megabytes = valueOf(Row::Megabytes);
    limits.minutes = valueOf(Row::Minutes);
    if (m_ring->isChecked()) {
        limits.ringMegabytes = std::uint64_t(m_ringMegabytes->value());
        limits.ringFileMegabytes = std::uint64_t(m_ringFileMegabytes->value());
    }
    return limits;
}
