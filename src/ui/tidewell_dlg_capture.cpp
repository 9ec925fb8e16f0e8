// Start/Stop Capture, the capture settings' controls, and the rebuild after a capture.
#include "ui/tidewell_dlg.h"

#include "capture/capture_limits_store.h"
#include "capture/capture_messages.h"
#include "capture/filter_expression.h"
#include "capture/filter_program.h"
#include "capture/ipv4_address.h"
#include "capture/settings_store.h"
#include "files/file_error.h"
#include "ui/button_images.h"
#include "ui/capture_limits_dialog.h"
#include "ui/command_ids.h"
#include "eventlist/event_list_model.h"
#include "ui/ip_address_edit.h"
#include "ui/live_rows.h"
#include "ui/main_menu_bar.h"
#include "ui/sort_list_ctrl.h"
#include "ui/notice_display.h"
#include "ui/prompter.h"
#include "ui/remote_capture_dialog.h"
#include "ui/dialog_runner.h"
#include "ui/expression_dialog.h"
#include "ui/list_tools_texts.h"
#include "ui/ui_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

namespace {
// The length travels with the pointer, so the view need not end in a zero byte.
QString qt(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
} // namespace

void CTidewellDlg::loadSettings()
{
    // A line's item data is its index in m_interfaces.adapters, which need not equal the line's
    // position. Without any line the default filter address is worked out from an empty text.
    const QString firstLineAddress = m_interfaceCombo->count() > 0
            ? QString::fromStdString(
                      m_interfaces.adapters[std::size_t(m_interfaceCombo->itemData(0).toInt())].ipv4Text)
            : QString();
    m_settings = capture::loadCaptureSettings(settings::store(),
                                              capture::defaultFilterAddress(firstLineAddress));
    m_localIpsOnly->setChecked(m_settings.localIpsOnly != 0);
    m_ipAddress->setAddress(m_settings.filterIpAddress);
    m_filterByIp->setChecked(m_settings.filterByIpAddress == 1);
    // Qt refuses to uncheck the checked button of an exclusive group. With exclusivity off, both
    // can be cleared, which a stored value other than 0 or 1 needs. It goes back on once both are
    // set.
    m_allowAll->setAutoExclusive(false);
    m_allowSelected->setAutoExclusive(false);
    // Despite its name, allowAllPacketTypes is 0 for all types and 1 for the selected ones;
    // another value, such as -1, checks neither button.
    m_allowAll->setChecked(m_settings.allowAllPacketTypes == 0);
    m_allowSelected->setChecked(m_settings.allowAllPacketTypes == 1);
    m_allowAll->setAutoExclusive(true);
    m_allowSelected->setAutoExclusive(true);
    const int flags[5] = { m_settings.allowTcp, m_settings.allowUdp, m_settings.allowIcmp,
                           m_settings.allowIgmp, m_settings.allowArp };
    // Flags and boxes are paired by position, so m_typeBoxes must keep the order TCP, UDP, ICMP,
    // IGMP, ARP.
    for (int i = 0; i < 5; ++i)
        m_typeBoxes[i]->setChecked(flags[i] == 1);
    m_port->setText(QString::number(m_settings.filterPortNumber));
    m_filterByPort->setChecked(m_settings.filterByPort == 1);
    applyCaptureControlStates();
}

// The controls' values into the settings, as a capture start or Close takes them.
bool CTidewellDlg::takeOverSettings()
{
    // The port text is checked before m_settings is touched, so a refused port leaves the earlier
    // settings whole and the caller must give up its action.
    int port = 0;
    const capture::PortTextProblem problem = capture::checkPortText(m_port->text(), &port);
    if (problem != capture::PortTextProblem::None) {
        Prompter::current().message(this, capture::portTextMessage(problem));
        m_port->setFocus();
        m_port->selectAll();
        return false;
    }
    m_settings = settingsShownByControls();
    m_settings.filterPortNumber = port;
    return true;
}

// Stores m_settings as it stands; a caller that wants the controls' values runs takeOverSettings()
// first, as onCloseButton() does.
void CTidewellDlg::saveSettings()
{
    capture::saveCaptureSettings(settings::store(), m_settings);
    settings::store().sync();
}

void CTidewellDlg::applyFilterControlRules()
{
    // A running capture keeps its settings; once its stop is requested, changes count again.
    if (m_session.isActive() && !m_stopping)
        return;
    // Only the choices that decide which controls are enabled are copied here. The port text and
    // the type boxes wait for takeOverSettings().
    m_settings.filterByIpAddress = m_filterByIp->isChecked() ? 1 : 0;
    m_settings.filterByPort = m_filterByPort->isChecked() ? 1 : 0;
    m_settings.allowAllPacketTypes = m_allowAll->isChecked() ? 0 : m_allowSelected->isChecked() ? 1 : -1;
    applyCaptureControlStates();
}

// Enables the controls for the capture's phase.
void CTidewellDlg::applyCaptureControlStates()
{
    capture::CapturePhase phase = m_session.phase();
    if (m_stopping && m_session.isActive())
        phase = capture::CapturePhase::Stopping;
    const capture::CaptureControlStates states = capture::captureControlStates(phase, m_settings);
    m_startButton->setText(qt(states.startButtonShowsStop ? texts::kStopCapture : texts::kStartCapture));
    m_startButton->setIcon(states.startButtonShowsStop ? images::stopCapture() : images::startCapture());
    m_startButton->setEnabled(states.startButtonEnabled);
    m_closeButton->setEnabled(states.closeEnabled);
    for (int id : { ids::IDC_LOCAL_IPS_ONLY, ids::IDC_INTERFACE, ids::IDC_FILTER_BY_IP, ids::IDC_ALLOW_ALL,
                    ids::IDC_ALLOW_SELECTED, ids::IDC_FILTER_BY_PORT, ids::IDC_SAVE_AS, ids::IDC_LOAD,
                    ids::IDC_CLEAR, ids::IDC_ABOUT, ids::IDC_TCP_UDP_ONLY })
        control(id)->setEnabled(states.captureControlsEnabled);
    m_ipAddress->setEnabled(states.filterControls.ipAddressEdit);
    m_port->setEnabled(states.filterControls.portEdit);
    for (QCheckBox *box : m_typeBoxes)
        box->setEnabled(states.filterControls.typeBoxes);
    // The menu bar's items of these buttons follow them, also for their shortcuts.
    m_menuBar->updateStates();

    updateFilterTooltip();
}

void CTidewellDlg::onStartStop()
{
    if (!takeOverSettings())
        return;
    if (m_session.isActive() && !m_stopping) {
        stopCapture();
        return;
    }
    if (m_session.isActive())
        return; // the last capture is still closing its file
    capture::CaptureRequest request;
    const int line = m_interfaceCombo->currentIndex();
    // With no line selected the index is -1, the lookup below is skipped, and the request goes out
    // without an adapter name or address.
    request.adapterIndex = line >= 0 ? m_interfaceCombo->itemData(line).toInt() : -1;
    if (request.adapterIndex >= 0 && std::size_t(request.adapterIndex) < m_interfaces.adapters.size()) {
        const capture::InterfaceEntry &adapter = m_interfaces.adapters[std::size_t(request.adapterIndex)];
        request.adapterName = adapter.adapterName;
        request.adapterIpv4Text = adapter.ipv4Text;
    }
    startCapture(request);
}

void CTidewellDlg::onRemoteCapture()
{
    if (m_session.isActive()) {
        Prompter::current().message(this, qt(capture::messages::kRefuseChangeDisplayWhileCapturing));
        return;
    }
    RemoteCaptureDialog dialog(this);
    if (runModalDialog(dialog) != QDialog::Accepted)
        return;
    capture::CaptureRequest request;
    request.remote = dialog.request();
    // The filter controls are checked as Start checks them when they go along.
    if (request.remote->useCaptureFilters && !takeOverSettings())
        return;
    startCapture(request);
}

void CTidewellDlg::onCaptureExpression()
{
    CExpressionDialog dialog(
        CExpressionDialog::Purpose::Capture, QString::fromStdString(m_settings.filterExpression), this);
    // The device's link type is known only once it is open: checked as for
    // the Ethernet frames of every interface this program lists.
    dialog.setCheck([this](const QString &expression) {
        std::string reason;
        if (expression.isEmpty()
            || capture::FilterProgram::compile(expression.toStdString(), DLT_EN10MB, 0, &reason))
            return true;
        Prompter::current().message(
            this, QString::fromUtf8(listtexts::kExpressionRefused).arg(QString::fromStdString(reason)));
        return false;
    });
    if (runModalDialog(dialog) != QDialog::Accepted)
        return;
    // Taken at the next Start; kept at once, as no control holds it.
    m_settings.filterExpression = dialog.expression().toStdString();
    capture::saveCaptureFilterExpression(settings::store(), m_settings.filterExpression);
    settings::store().sync();
    updateFilterTooltip();
}

void CTidewellDlg::onCaptureLimits()
{
    CaptureLimitsDialog dialog(capture::loadCaptureLimits(settings::store()), this);
    if (runModalDialog(dialog) != QDialog::Accepted)
        return;
    capture::saveCaptureLimits(settings::store(), dialog.limits());
    settings::store().sync();
}

void CTidewellDlg::startCapture(capture::CaptureRequest request)
{
    proceedAfterSaveQuestion([this, request]() mutable {
        request.settings = m_settings;
        request.limits = capture::loadCaptureLimits(settings::store());
        request.workingCapture = m_paths.workingCapture();

        // A rebuild still pending from the last capture would read the new one half written.
        m_rebuildTimer.stop();
        m_rebuildDue = false;
        clearDisplayAndFile();
        m_stopping = false;
        m_diskGuardReserve = 0;
        if (!m_session.start(request))
            return;
        applyCaptureControlStates();
    });
}

void CTidewellDlg::stopCapture()
{
    if (!m_session.isActive() || m_stopping)
        return;
    // Both flags are set before the request, so onCaptureFinished() finds the rebuild due however
    // soon it runs.
    m_stopping = true;
    m_rebuildDue = true;
    m_session.requestStop();
    applyCaptureControlStates();
    // The later of two events rebuilds the list: the end of this delay or the closing of the file.
    // With two seconds' delay, a file closed after 0.3 s waits for the timer; one closed after 2.6
    // s finds the timer stopped and is rebuilt by onCaptureFinished().
    m_rebuildTimer.start(m_rebuildDelayMs);
}

void CTidewellDlg::onCloseButton()
{
    proceedAfterSaveQuestion([this] {
        stopCapture();
        if (!takeOverSettings())
            return;
        saveSettings();
        accept();
    });
}

void CTidewellDlg::onCaptureStarted()
{
    // Removes the hint row that clearDisplayAndFile() put up before the start.
    m_model->clearRows();
    if (liveRowsEnabled())
        liveRows().start(m_paths.workingCapturePath);
    applyCaptureControlStates();
}

void CTidewellDlg::onCaptureFinished(bool captured)
{
    if (m_liveRows)
        m_liveRows->stop();
    m_stopping = false;
    applyCaptureControlStates();
    std::function<void()> afterSave = std::exchange(m_afterStopSave, {});
    if (!captured) {
        m_rebuildTimer.stop();
        m_rebuildDue = false;
        showHintRowIfEmpty(); // the start emptied the list
        if (afterSave)
            afterSave(); // nothing was captured that could be saved
        return;
    }
    if (afterSave) {
        // The window was to end once the packets were saved: the rows are
        // only rebuilt when it stays.
        m_rebuildTimer.stop();
        m_rebuildDue = false;
        saveThenProceed(std::move(afterSave), [this] { rebuildAfterCapture(); });
        return;
    }
    // A capture that ended by itself (its file failed, or its helper went)
    // has no Stop and no timer: its rows are due now. After a Stop, the rebuild waits for the
    // rest of the two seconds, or runs now if they passed while the thread
    // was still closing the file.
    const capture::CaptureStatistics stats = m_session.statistics();
    // A capture that stopped at one of its limits had no Stop either.
    if (stats.writeError != 0 || stats.sourceLost || !m_rebuildDue || !m_rebuildTimer.isActive())
        rebuildAfterCapture();
    // A write that failed even so says "Disk is full." on its own.
    if (m_diskGuardReserve != 0 && m_session.statistics().writeError == 0)
        showDiskGuardStop();
}

void CTidewellDlg::onRebuildTimer()
{
    // Makes the timer fire once per Stop. That it is no longer active also tells
    // onCaptureFinished() that the delay has passed.
    m_rebuildTimer.stop();
    // Still closing the file: onCaptureFinished() rebuilds when it is done.
    if (m_session.isActive() || isCapturing())
        return;
    rebuildAfterCapture();
}

void CTidewellDlg::rebuildAfterCapture()
{
    m_rebuildDue = false;
    m_model->clearRows();
    RebuildEventList();
}

void CTidewellDlg::onCaptureWriteFailed(int error)
{
    showNotice(this, files::ReportFileError(error));
}

// Stopped as Stop stops: the file ends with whole records and the list is
// rebuilt two seconds later; the message waits for the closed file's figures.
void CTidewellDlg::onDiskNearlyFull(quint64 reserve)
{
    if (m_stopping)
        return; // the user stopped it first
    // A nonzero reserve doubles as the mark that the guard stopped the capture, so a reported 0 is
    // kept as 1.
    m_diskGuardReserve = std::max<quint64>(reserve, 1);
    stopCapture();
}

void CTidewellDlg::showDiskGuardStop()
{
    namespace messages = capture::messages;
    const std::string &path = m_paths.workingCapturePath;
    std::error_code error;
    // The error_code form does not throw; if the size can't be read, the message gives 0 bytes.
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    std::error_code pathError;
    // Made absolute first, since a bare file name has an empty parent path and the message would
    // name no folder.
    const std::string folder = std::filesystem::absolute(path, pathError).parent_path().string();
    const std::string text = messages::formatMessage(messages::kDiskGuardStopped,
        { messages::diskSizeText(m_diskGuardReserve), folder,
            std::to_string(m_session.statistics().packetsWritten),
            std::to_string(error ? 0 : bytes) });
    // Cleared before the message is shown, so one guard stop is reported once.
    m_diskGuardReserve = 0;
    Prompter::current().message(this, QString::fromStdString(text), PromptIcon::Warning);
}

void CTidewellDlg::setCounterText(const QString &text)
{
    m_counter->setText(text);
    // Drops the tooltip that showCaptureCounter() may have set, which would not belong to the new
    // text.
    m_counter->setToolTip(QString());
}

void CTidewellDlg::showCaptureCounter(const QString &text, const QString &toolTip)
{
    m_counter->setText(text);
    m_counter->setToolTip(toolTip);
}

// The feeder is made on first use and then kept for later captures.
LiveRowFeeder &CTidewellDlg::liveRows()
{
    if (!m_liveRows)
        m_liveRows = new LiveRowFeeder(m_session, *m_model, *m_list, this);
    return *m_liveRows;
}

void CTidewellDlg::onLiveRowsCommand()
{
    const bool on = !liveRowsEnabled();
    setLiveRowsEnabled(on);
    // Without a capture only the setting changes, and onCaptureStarted() reads it next time.
    // During one, the feeder starts or stops at once.
    if (!isCapturing())
        return;
    if (on)
        liveRows().start(m_paths.workingCapturePath);
    else if (m_liveRows)
        m_liveRows->stop();
}
