/*
 * Builds the form that collects a target, an interface name and a filter switch, and turns them
 * into a capture request. The constructor fills the fields from the saved settings; from then on
 * the widgets themselves hold the state, and request() reads them afresh on each call. accept()
 * checks such a request and saves the fields before the dialog closes with OK; it starts no
 * capture itself. Cancel closes without saving.
 */
#include "ui/remote_capture_dialog.h"

#include "capture/capture_messages.h"
#include "capture/settings_store.h"
#include "ui/prompter.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The constructor reads and accept() writes under these same keys; renaming one makes a value
// saved earlier unreachable.
constexpr char kHostKey[] = "RemoteCapture/Host";
constexpr char kInterfaceKey[] = "RemoteCapture/Interface";
constexpr char kUseFiltersKey[] = "RemoteCapture/UseCaptureFilters";

QString qt(std::string_view text)
{
    // The length goes along because a string_view need not end in a zero byte.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
} // namespace

RemoteCaptureDialog::RemoteCaptureDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Capture on a Remote Host"));
    m_host = new QLineEdit(this);
    m_host->setPlaceholderText(QStringLiteral("[user@]host[:port]"));
    m_interface = new QLineEdit(this);
    m_interface->setPlaceholderText(QStringLiteral("eth0"));
    m_useFilters = new QCheckBox(QStringLiteral("Use the capture filters of this window"), this);
    auto *note
        = new QLabel(QStringLiteral("Runs tcpdump on the host through ssh, with your own keys and "
                                    "~/.ssh/config; tcpdump must be allowed to capture there."),
            this);
    note->setWordWrap(true);
    note->setTextFormat(Qt::PlainText);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *start
        = buttons->addButton(QStringLiteral("Start Capture"), QDialogButtonBox::AcceptRole);
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    start->setDefault(true);
    // Goes to the override below, which can refuse and leave the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &RemoteCaptureDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RemoteCaptureDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Host:"), m_host);
    form->addRow(QStringLiteral("Remote &interface:"), m_interface);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_useFilters);
    layout->addWidget(note);
    layout->addWidget(buttons);
    setMinimumWidth(420);

    // The ids serve control() and also become the object names, such as id1501 for the host field.
    m_controls
        = { { IDC_REMOTE_START, start }, { IDC_REMOTE_CANCEL, cancel }, { IDC_REMOTE_HOST, m_host },
              { IDC_REMOTE_INTERFACE, m_interface }, { IDC_REMOTE_USE_FILTERS, m_useFilters } };
    for (const auto &[id, widget] : m_controls)
        widget->setObjectName(QStringLiteral("id%1").arg(id));

    // A key not stored yet gives an empty text. Focus then goes to the host if it is empty,
    // otherwise to the interface.
    QSettings &store = settings::store();
    m_host->setText(store.value(kHostKey).toString());
    m_interface->setText(store.value(kInterfaceKey).toString());
    // Kept as a number: 1 checks the box, any other value or a missing key leaves it clear.
    m_useFilters->setChecked(store.value(kUseFiltersKey, 0).toInt() == 1);
    (m_host->text().isEmpty() ? m_host : m_interface)->setFocus();
}

capture::RemoteCaptureRequest RemoteCaptureDialog::request() const
{
    capture::RemoteCaptureRequest request;
    request.target = m_host->text().toStdString();
    request.interface = m_interface->text().toStdString();
    request.useCaptureFilters = m_useFilters->isChecked();
    return request;
}

QWidget *RemoteCaptureDialog::control(int id) const
{
    const auto found = m_controls.find(id);
    // An unknown id gives null and adds nothing to the map.
    return found == m_controls.end() ? nullptr : found->second;
}

void RemoteCaptureDialog::accept()
{
    namespace messages = capture::messages;
    const capture::RemoteCaptureRequest chosen = request();
    std::string problem;
    // The host is checked before the interface, so one message appears at a time. Each refusal
    // returns before anything is saved.
    if (!capture::parseRemoteTarget(chosen.target, &problem)) {
        Prompter::current().message(this,
            qt(messages::formatMessage(messages::kRemoteTargetInvalid, { chosen.target, problem })),
            PromptIcon::Warning);
        m_host->setFocus();
        m_host->selectAll();
        return;
    }
    if (chosen.interface.empty()) {
        Prompter::current().message(
            this, qt(messages::kRemoteInterfaceMissing), PromptIcon::Warning);
        m_interface->setFocus();
        return;
    }
    QSettings &store = settings::store();
    store.setValue(kHostKey, m_host->text());
    store.setValue(kInterfaceKey, m_interface->text());
    store.setValue(kUseFiltersKey, m_useFilters->isChecked() ? 1 : 0);
    // Writes the settings out now instead of at some later turn of the event loop.
    store.sync();
    QDialog::accept();
}
