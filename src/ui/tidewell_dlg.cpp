#include "ui/tidewell_dlg.h"

#include "capture/capture_messages.h"
#include "capture/filter_expression.h"
#include "capture/ipv4_address.h"
#include "capture/settings_store.h"
#include "eventlist/event_list_model.h"
#include "files/capture_file_commands.h"
#include "ui/button_images.h"
#include "ui/command_ids.h"
#include "ui/context_menu.h"
#include "ui/dialog_units.h"
#include "ui/ip_address_edit.h"
#include "ui/job_runner.h"
#include "ui/list_tools_texts.h"
#include "ui/main_menu_bar.h"
#include "ui/packet_counter_box.h"
#include "ui/prompter.h"
#include "ui/sort_list_ctrl.h"
#include "ui/time_display.h"
#include "ui/ui_texts.h"
#include "ui/window_layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QPolygon>
#include <QRadioButton>
#include <QRegion>
#include <QScreen>
#include <QSizeGrip>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

using namespace ids;

namespace {

// createControls has one case for each kind. A new kind needs a case there too, or its widget
// stays null when the geometry is set.
enum class Kind { Combo, Button, Check, IpEdit, Edit, Radio, List, Group, Static, Counter, Icon };

// One row of the window's layout. Its place in the table matters as much as its fields: widgets
// are created in table order, which decides the tab order and which of two overlapping siblings
// lies on top.
struct ControlTemplate
{
    int id; // 0 for controls nobody addresses
    Kind kind;
    // Null for kinds without a caption; createControls turns it into an empty string.
    const char *text;
    int x, y, width, height; // dialog units
};

// Template 102: the controls that take the focus, in tab order, then the rest.
const ControlTemplate kControls[] = {
    { IDC_INTERFACE, Kind::Combo, nullptr, 6, 13, 378, 67 },
    { IDC_START_STOP, Kind::Button, texts::kStartCapture, 6, 32, 86, 56 },
    { IDC_LOCAL_IPS_ONLY, Kind::Check, "Src or Dest IPv4 must match Capture I/F IP", 114, 42, 155, 10 },
    { IDC_FILTER_BY_IP, Kind::Check, "Src or Dest must contain IPv4 Address", 114, 54, 137, 10 },
    { IDC_IP_ADDRESS, Kind::IpEdit, nullptr, 114, 67, 100, 15 },
    { IDC_FILTER_BY_PORT, Kind::Check, "Src or Dest must contain Port Number", 114, 87, 136, 10 },
    { IDC_PORT, Kind::Edit, nullptr, 113, 99, 36, 14 },
    { IDC_ALLOW_ALL, Kind::Radio, "Allow All Packet Types", 275, 39, 87, 10 },
    { IDC_ALLOW_SELECTED, Kind::Radio, "Allow only Selected Types:", 275, 51, 104, 10 },
    { IDC_TCP, Kind::Check, "TCP", 285, 63, 29, 10 },
    { IDC_UDP, Kind::Check, "UDP", 285, 74, 29, 10 },
    { IDC_ICMP, Kind::Check, "ICMP", 285, 85, 33, 10 },
    { IDC_IGMP, Kind::Check, "IGMP", 285, 96, 33, 10 },
    { IDC_ARP, Kind::Check, "ARP", 285, 107, 29, 10 },
    { IDOK_CLOSE, Kind::Button, texts::kClose, 450, 2, 50, 16 },
    { IDC_EVENT_LIST, Kind::List, nullptr, 6, 138, 494, 218 },
    { 0, Kind::Group, "Capture Filtering", 104, 30, 282, 92 },
    { 0, Kind::Static, "Network Interface to Capture Packets (IPv4/IPv6)", 6, 2, 162, 8 },
    { IDC_TCP_UDP_ONLY, Kind::Static, "(Applies to TCP/UDP Only)", 151, 102, 95, 8 },
    { IDC_EVENT_LIST_LABEL, Kind::Static, texts::kEventListLabel, 6, 126, 35, 8 },
    { IDC_MENU_HINT_LABEL, Kind::Static, "Right click in the event list for options menu.", 152, 126, 145, 8 },
    { IDC_COUNT_LABEL, Kind::Static, "Packet Capture Count", 6, 96, 86, 8 },
    { IDC_CLEAR, Kind::Button, "Clear Display and Capture File", 396, 80, 104, 16 },
    { IDC_SAVE_AS, Kind::Button, "Save Capture As...", 396, 48, 104, 16 },
    { IDC_LOAD, Kind::Button, "Load Capture", 396, 64, 104, 16 },
    { IDC_ABOUT, Kind::Button, "About", 396, 2, 50, 16 },
    { IDC_PACKET_COUNTER, Kind::Counter, nullptr, 6, 107, 86, 14 },
    { 0, Kind::Icon, nullptr, 438, 24, 20, 20 },
};

// The free area the packet counter may take for a long count: to the right
// up to the filter group, and down from its label to the list's label.
constexpr struct
{
    // Dialog units, as in the table. 6 + 96 = 102 stays short of the filter group at 104, and 105
    // + 20 = 125 stays above the list's label at 126.
    int x, y, width, height;
} kCounterRoom { 6, 105, 96, 20 };

// The list's row in the table ends at 6 + 494 = 500 across and 138 + 218 = 356 down, which leaves
// 7 units free to the right and below. The size in pixels becomes m_templateSize, also the
// smallest size the window may take.
constexpr int kDialogWidthUnits = 507;
constexpr int kDialogHeightUnits = 363;
// Gives the window manager time to put its frame around the window before recordMinimumSize
// measures it.
constexpr int kMinimumSizeDelayMs = 100;

} // namespace

CTidewellDlg::CTidewellDlg(const files::WorkingPaths &paths, const capture::InterfaceTable &interfaces,
                           QWidget *parent)
    : QDialog(parent), m_paths(paths), m_interfaces(interfaces)
{
    setWindowTitle(QString::fromUtf8(texts::kAppTitle));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // Has to come before createControls, which derives its dialog units, and so every position,
    // from this font.
    setFont(DialogUnits::dialogFont());
    setWindowIcon(images::programIcon());
    // m_list and m_model exist only after this call, and the connections below use both.
    createControls();
    m_jobs = new JobRunner(this);
    m_list->setJobRunner(m_jobs);
    // Widths found for the rows listed before are no one's concern now.
    connect(m_model, &EventListModel::rowsReplaced, m_jobs, &JobRunner::dropQuiet);
    // Runs the rebuild that RebuildEventList put off while a job was running. The flag is cleared
    // before the call, because the call sets it again if it finds the runner busy.
    connect(m_jobs, &JobRunner::busyChanged, this, [this](bool busy) {
        if (!busy && m_rebuildPending) {
            m_rebuildPending = false;
            RebuildEventList(m_pendingCounter);
        }
    });

    m_minimumSizeTimer.setSingleShot(true);
    connect(&m_minimumSizeTimer, &QTimer::timeout, this, &CTidewellDlg::recordMinimumSize);
    m_rebuildTimer.setSingleShot(true);
    connect(&m_rebuildTimer, &QTimer::timeout, this, &CTidewellDlg::onRebuildTimer);

    connect(&m_session, &capture::CaptureSession::failureMessage, this,
            [this](const QString &text) { Prompter::current().message(this, text); });
    connect(&m_session, &capture::CaptureSession::captureStarted, this, &CTidewellDlg::onCaptureStarted);
    connect(&m_session, &capture::CaptureSession::packetCountChanged, this, &CTidewellDlg::showCaptureCounter);
    connect(&m_session, &capture::CaptureSession::finished, this, &CTidewellDlg::onCaptureFinished);
    connect(&m_session, &capture::CaptureSession::writeFailed, this, &CTidewellDlg::onCaptureWriteFailed);
    connect(&m_session, &capture::CaptureSession::diskNearlyFull, this, &CTidewellDlg::onDiskNearlyFull);

    // A capture file dropped anywhere on the window loads it.
    setAcceptDrops(true);
    // Comes last: filling the combo box changes its index, which already reaches
    // updateFilterTooltip and reads the controls.
    initialise();
}

// The runner is a child of the window, but children are deleted by the base class destructor,
// after this class's own members are gone. Deleting it here ends its work while those members
// still exist.
CTidewellDlg::~CTidewellDlg()
{
    // A job's worker may be reading the model or the working file: stop it first.
    delete m_jobs;
    m_jobs = nullptr;
    // The thread must be gone before the working capture file is deleted;
    // its end no longer concerns this half-destroyed window.
    disconnect(&m_session, nullptr, this, nullptr);
    m_session.stopAndWait();
}

void CTidewellDlg::createControls()
{
    const DialogUnits units(font());
    // The menu bar takes the top of the window; the template's controls lie below it.
    m_menuBar = new MainMenuBar([this](int id) { return control(id); }, this);
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->setSizeConstraint(QLayout::SetNoConstraint); // the window's sizing rules are its own
    frame->setMenuBar(m_menuBar);
    const QPoint clientTop(0, m_menuBar->sizeHint().height());
    m_templateSize = QSize(units.x(kDialogWidthUnits), units.y(kDialogHeightUnits) + clientTop.y());
    resize(m_templateSize);
    QWidget *previous = nullptr;
    QList<QWidget *> behind;
    for (const ControlTemplate &item : kControls) {
        const QString text = item.text ? QString::fromUtf8(item.text) : QString();
        QWidget *widget = nullptr;
        switch (item.kind) {
        case Kind::Combo: {
            auto *combo = new QComboBox(this);
            combo->setMaxVisibleItems(12);
            m_interfaceCombo = combo;
            widget = combo;
            break;
        }
        case Kind::Button: {
            auto *button = new QPushButton(text, this);
            button->setAutoDefault(false);
            widget = button;
            break;
        }
        case Kind::Check:
            widget = new QCheckBox(text, this);
            break;
        case Kind::IpEdit:
            widget = m_ipAddress = new IpAddressEdit(this);
            break;
        case Kind::Edit:
            widget = m_port = new QLineEdit(this);
            break;
        case Kind::Radio:
            widget = new QRadioButton(text, this);
            break;
        case Kind::List:
            widget = m_list = new CSortListCtrl(this);
            break;
        case Kind::Group:
            widget = m_filterGroup = new QGroupBox(text, this);
            behind.append(widget);
            break;
        case Kind::Static:
            widget = new QLabel(text, this);
            break;
        case Kind::Counter:
            widget = m_counter = new PacketCounterBox(this);
            break;
        case Kind::Icon: {
            auto *icon = new QLabel(this);
            icon->setPixmap(images::programIcon().pixmap(32, 32));
            icon->setScaledContents(true);
            widget = icon;
            break;
        }
        }
        QRect geometry = units.rect(item.x, item.y, item.width, item.height).translated(clientTop);
        if (item.kind == Kind::Combo) // a combo box's template height includes its drop-down
            geometry.setHeight(widget->sizeHint().height());
        widget->setGeometry(geometry);
        if (item.id) {
            widget->setObjectName(QStringLiteral("id%1").arg(item.id));
            m_controls[item.id] = widget;
        }
        if (widget->focusPolicy() != Qt::NoFocus && item.kind != Kind::Static && item.kind != Kind::Group) {
            if (previous)
                setTabOrder(previous, widget);
            previous = widget;
        }
    }
    for (QWidget *widget : behind)
        widget->lower();
    static_cast<PacketCounterBox *>(m_controls[IDC_PACKET_COUNTER])->setRoom(units.rect(
        kCounterRoom.x, kCounterRoom.y, kCounterRoom.width, kCounterRoom.height).translated(clientTop));
    m_eventListLabel = static_cast<QLabel *>(m_controls[IDC_EVENT_LIST_LABEL]);
    m_menuHintLabel = static_cast<QLabel *>(m_controls[IDC_MENU_HINT_LABEL]);
    m_eventListLabelPlace = m_eventListLabel->geometry();
    m_menuHintLabelPlace = m_menuHintLabel->geometry();

    m_startButton = static_cast<QPushButton *>(m_controls[IDC_START_STOP]);
    m_closeButton = static_cast<QPushButton *>(m_controls[IDOK_CLOSE]);
    m_aboutButton = static_cast<QPushButton *>(m_controls[IDC_ABOUT]);
    m_localIpsOnly = static_cast<QCheckBox *>(m_controls[IDC_LOCAL_IPS_ONLY]);
    m_filterByIp = static_cast<QCheckBox *>(m_controls[IDC_FILTER_BY_IP]);
    m_filterByPort = static_cast<QCheckBox *>(m_controls[IDC_FILTER_BY_PORT]);
    m_allowAll = static_cast<QRadioButton *>(m_controls[IDC_ALLOW_ALL]);
    m_allowSelected = static_cast<QRadioButton *>(m_controls[IDC_ALLOW_SELECTED]);
    const int typeIds[5] = { IDC_TCP, IDC_UDP, IDC_ICMP, IDC_IGMP, IDC_ARP };
    for (int i = 0; i < 5; ++i)
        m_typeBoxes[i] = static_cast<QCheckBox *>(m_controls[typeIds[i]]);
    m_port->setAlignment(Qt::AlignLeft);

    // Start Capture is the default button: Enter presses it.
    m_startButton->setDefault(true);
    m_startButton->setIcon(images::startCapture());
    m_startButton->setIconSize(QSize(32, 32));
    m_startButton->setToolTip(QString::fromUtf8(texts::kStartTooltip));
    m_closeButton->setIcon(images::closeApp());
    m_closeButton->setToolTip(QString::fromUtf8(texts::kCloseTooltip));
    m_aboutButton->setIcon(images::about());
    m_aboutButton->setToolTip(QString::fromUtf8(texts::kAboutTooltip));
    for (QPushButton *button : { m_startButton, m_closeButton, m_aboutButton })
        button->setFlat(true);

    m_model = new EventListModel(this);
    m_model->setTimeDisplay(TimeDisplay { timeDisplayForm(), -1 });
    m_list->setEventModel(m_model);
    m_sizeGrip = new QSizeGrip(this);

    connect(m_startButton, &QPushButton::clicked, this, [this] { onCommand(IDC_START_STOP); });
    connect(m_closeButton, &QPushButton::clicked, this, [this] { onCommand(IDOK_CLOSE); });
    for (int id : { IDC_CLEAR, IDC_SAVE_AS, IDC_LOAD, IDC_ABOUT }) {
        connect(static_cast<QPushButton *>(m_controls[id]), &QPushButton::clicked, this,
                [this, id] { onCommand(id); });
    }
    for (int id : { IDC_FILTER_BY_IP, IDC_FILTER_BY_PORT, IDC_ALLOW_ALL, IDC_ALLOW_SELECTED }) {
        connect(static_cast<QAbstractButton *>(m_controls[id]), &QAbstractButton::clicked, this,
                [this, id] { onCommand(id); });
    }
    // The group's tooltip follows the controls as they are, not the last Start.
    for (QAbstractButton *box : std::initializer_list<QAbstractButton *> { m_localIpsOnly, m_filterByIp,
             m_filterByPort, m_allowAll, m_allowSelected, m_typeBoxes[0], m_typeBoxes[1], m_typeBoxes[2],
             m_typeBoxes[3], m_typeBoxes[4] })
        connect(box, &QAbstractButton::toggled, this, &CTidewellDlg::updateFilterTooltip);
    connect(m_port, &QLineEdit::textChanged, this, &CTidewellDlg::updateFilterTooltip);
    connect(m_ipAddress, &QLineEdit::textChanged, this, &CTidewellDlg::updateFilterTooltip);
    connect(m_interfaceCombo, &QComboBox::currentIndexChanged, this, &CTidewellDlg::updateFilterTooltip);
    connect(m_list, &CSortListCtrl::rightClicked, this, &CTidewellDlg::showContextMenu);
    connect(m_menuBar, &MainMenuBar::commandChosen, this, &CTidewellDlg::onCommand);
    // Whatever replaced the rows, no filter narrows them now.
    connect(m_model, &EventListModel::rowsReplaced, this, [this] {
        m_filterActive = false;
        updateEventListLabel();
    });
    m_list->installEventFilter(this);
    connect(m_list, &CSortListCtrl::rowDoubleClicked, this, [this] { onCommand(ID_VIEW_PACKET); });
}

void CTidewellDlg::initialise()
{
    // The hint row comes first so that the columns are fitted to it. restoreLayout stands at the
    // end because the remembered column widths have to win over that fit.
    m_model->showHintRow();
    autosizeColumns();
    fillInterfaceCombo();
    loadSettings();
    m_findColumn = -1;
    m_lastMatchRow = -1;
    setCounterText(QString());
    m_minimumSizeTimer.start(kMinimumSizeDelayMs);
    restoreLayout();
}

// Each line carries its adapter index as item data, since a line's position in the box need not
// equal the adapter's place in the table; chosenInterfaceAddress reads it back. With no lines the
// box stays empty, its index is -1 and the user gets a message.
void CTidewellDlg::fillInterfaceCombo()
{
    for (const capture::InterfaceLine &line : capture::interfaceLines(m_interfaces))
        m_interfaceCombo->addItem(line.text, line.adapterIndex);
    if (m_interfaceCombo->count() > 0)
        m_interfaceCombo->setCurrentIndex(0);
    else
        Prompter::current().message(this, QString::fromUtf8(capture::messages::kNoInterfacesFound.data(),
                                                             qsizetype(capture::messages::kNoInterfacesFound.size())));
}

// Uses find rather than the index operator, so asking for an unknown id gives null and adds no
// entry.
QWidget *CTidewellDlg::control(int id) const
{
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

int CTidewellDlg::selectedRow() const
{
    return m_list->selectedRow();
}

bool CTidewellDlg::refuseWhileJobRuns(int command)
{
    switch (command) {
    case IDC_START_STOP:
        if (m_session.isActive())
            return false; // stopping never waits
        break;
    case ID_VIEW_PACKET:
    case ID_FOLLOW_STREAM:
    case ID_FIND_IN_COLUMN:
    case ID_FIND_ANY_COLUMN:
    case ID_FIND_NEXT:
    case ID_POST_FILTER:
    case ID_FILTER_EXPRESSION:
    case ID_CLEAR_FILE:
    case IDC_CLEAR:
    case ID_SAVE_AS_FILE:
    case IDC_SAVE_AS:
    case ID_SAVE_DISPLAYED:
    case ID_REMOTE_CAPTURE:
    case ID_LOAD_FILE:
    case IDC_LOAD:
    case ID_REFRESH:
    case ID_SORT_BY_VALUE:
    case ID_EXPORT_PACKET:
    case ID_VIEW_REPORT:
    case ID_FIND_IN_PACKET:
    case ID_FIND_NEXT_IN_PACKET:
    case ID_EXTERNAL_ANALYZER:
    case ID_COPY_ROW:
    case ID_COPY_ALL:
        break;
    default:
        return false;
    }
    return m_jobs->refuseWhileBusy(this);
}

void CTidewellDlg::onCommand(int id)
{
    if (refuseWhileJobRuns(id))
        return;
    switch (id) {
    case IDC_START_STOP:
        onStartStop();
        break;
    case IDOK_CLOSE:
        onCloseButton();
        break;
    case IDC_FILTER_BY_IP:
    case IDC_FILTER_BY_PORT:
    case IDC_ALLOW_ALL:
    case IDC_ALLOW_SELECTED:
        applyFilterControlRules();
        break;
    case ID_VIEW_PACKET:
        onViewPacket();
        break;
    case ID_FOLLOW_STREAM:
        onFollowStream();
        break;
    case ID_SHOW_COUNT:
        onShowCount();
        break;
    case ID_LIVE_ROWS:
        onLiveRowsCommand();
        break;
    case ID_SORT_BY_VALUE:
        setSortByValueEnabled(!sortByValueEnabled());
        m_list->sortAgain();
        break;
    case ID_AUTOSIZE:
        autosizeColumns();
        break;
    case ID_TIME_DATE:
    case ID_TIME_SINCE_FIRST:
    case ID_TIME_SINCE_PREVIOUS:
    case ID_TIME_SINCE_REFERENCE:
    case ID_SET_TIME_REFERENCE:
        onTimeDisplayCommand(id);
        break;
    case ID_FIND_IN_COLUMN:
        onFindInColumn();
        break;
    case ID_FIND_ANY_COLUMN:
        onFindAnyColumn();
        break;
    case ID_FIND_NEXT:
        onFindNext();
        break;
    case ID_POST_FILTER:
        onPostFilter();
        break;
    case ID_FILTER_EXPRESSION:
        onFilterExpression();
        break;
    case ID_CAPTURE_EXPRESSION:
        onCaptureExpression();
        break;
    case ID_CLEAR_FILE:
        onClearCommand();
        break;
    case IDC_CLEAR:
        onClearButton();
        break;
    case ID_SAVE_AS_FILE:
    case IDC_SAVE_AS:
        onSaveAs();
        break;
    case ID_SAVE_DISPLAYED:
        onSaveDisplayed();
        break;
    case ID_LOAD_FILE:
    case IDC_LOAD:
        onLoad();
        break;
    case ID_REFRESH:
        onRefresh();
        break;
    case ID_EXPORT_PACKET:
        onExportPacket();
        break;
    case ID_VIEW_REPORT:
        onViewReport();
        break;
    case ID_FIND_IN_PACKET:
        onFindInPacket();
        break;
    case ID_FIND_NEXT_IN_PACKET:
        onFindNextInPacket();
        break;
    case ID_EXTERNAL_ANALYZER:
        onExternalAnalyzer();
        break;
    case ID_COPY_ROW:
        onCopyRow();
        break;
    case ID_COPY_ALL:
        onCopyAll();
        break;
    case ID_SHOW_STATISTICS:
        onShowStatistics();
        break;
    case ID_SHOW_CONVERSATIONS:
        onShowConversations();
        break;
    case ID_REMOTE_CAPTURE:
        onRemoteCapture();
        break;
    case ID_CAPTURE_LIMITS:
        onCaptureLimits();
        break;
    case IDM_ABOUTBOX: // from the context menu: no capture test
    case IDC_ABOUT:
        onAbout();
        break;
    default:
        break;
    }
}

void CTidewellDlg::showContextMenu(const QPoint &globalPosition)
{
    // A list without rows (a filter matched nothing) still needs its menu: Refresh is there.
    if (selectedRow() < 0 && m_model->rowCount() > 0)
        return;
    runContextMenu(globalPosition);
}

QPoint CTidewellDlg::keyboardMenuPlace()
{
    QPoint place(0, 0);
    const int row = selectedRow();
    if (row >= 0 && m_model) {
        const QModelIndex index = m_model->index(row, 0);
        // Scrolling comes first because visualRect depends on the scroll position. The menu then
        // opens under the selected row, or at the viewport's top left corner when no row is
        // selected.
        m_list->scrollTo(index);
        place = m_list->visualRect(index).bottomLeft();
    }
    return m_list->viewport()->mapToGlobal(place);
}

void CTidewellDlg::showContextMenuFromKeyboard()
{
    runContextMenu(keyboardMenuPlace());
}

void CTidewellDlg::contextMenuEvent(QContextMenuEvent *event)
{
    // Reached only when the focused control has no menu of its own (the
    // line edits do); the list's menu is the window's.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        showContextMenuFromKeyboard();
        event->accept();
        return;
    }
    QDialog::contextMenuEvent(event);
}

bool CTidewellDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list) {
        const bool menuKey = event->type() == QEvent::ContextMenu
            && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard;
        // The modifiers are compared as a whole, so Ctrl+Shift+F10 does not count. The keypad flag
        // is masked out first and makes no difference.
        const bool shiftF10 = event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F10
            && (static_cast<QKeyEvent *>(event)->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
        if (menuKey || shiftF10) {
            showContextMenuFromKeyboard();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CTidewellDlg::runContextMenu(const QPoint &globalPosition)
{
    QMenu *menu = buildEventListMenu(this);
    QAction *chosen = menu->exec(globalPosition);
    // The command is read before the menu is deleted, because the chosen action may go with it. A
    // menu closed without a choice gives 0 and runs nothing.
    const int command = chosen ? chosen->data().toInt() : 0;
    delete menu;
    if (command)
        onCommand(command);
}

void CTidewellDlg::onShowCount()
{
    // The hint row is no event.
    const int count = m_model->isHintRowShown() ? 0 : m_model->rowCount();
    Prompter::current().message(this, QString::fromUtf8(texts::kEventCount).arg(count));
}

void CTidewellDlg::autosizeColumns()
{
    m_list->autosizeColumns();
}

void CTidewellDlg::RebuildEventList(RebuildCounter counter)
{
    if (m_jobs->isBusy()) {
        m_rebuildPending = true;
        m_pendingCounter = counter;
        return;
    }
    // The worker hands over the opened file and the record offsets found so
    // far; each tick moves them into the model as one batch of rows.
    struct Batches
    {
        std::mutex lock;
        std::shared_ptr<const capture::CaptureFile> file;
        std::vector<std::uint64_t> offsets;
        bool listed = false; // the model took the file
    };
    const auto batches = std::make_shared<Batches>();
    // Rows appended on one tick: appending costs about 30 ns a row, so a
    // tick stays near 30 ms, and the ticks take 20 million rows a second,
    // more than the walk finds even in a file cached whole. The walk waits
    // while it is this far ahead.
    constexpr std::size_t kRowsPerTick = 1000000;
    // The first tick lists only a screenful, as the columns are fitted to it then.
    constexpr std::size_t kFirstScreenRows = 1024;
    // Appends the next rows; true when more were waiting.
    const auto takeBatch = [this, batches, counter] {
        std::vector<std::uint64_t> offsets;
        bool firstBatch = false;
        bool more = false;
        {
            const std::lock_guard<std::mutex> hold(batches->lock);
            const std::size_t limit = batches->listed ? kRowsPerTick : kFirstScreenRows;
            if (batches->offsets.size() <= limit) {
                offsets.swap(batches->offsets);
            } else {
                const auto cut = batches->offsets.begin() + std::ptrdiff_t(limit);
                offsets.assign(batches->offsets.begin(), cut);
                batches->offsets.erase(batches->offsets.begin(), cut);
                more = true;
            }
            if (batches->file && !batches->listed) {
                batches->listed = firstBatch = true;
                m_model->beginRows(batches->file);
            }
        }
        m_model->appendRecords(offsets.data(), offsets.size());
        if (firstBatch && !offsets.empty())
            autosizeColumns(); // fits the first screen and the count; the end fits every row
        if (counter == RebuildCounter::CountRows)
            setCounterText(QString::fromStdString(files::packetCounterText(m_model->rowCount())));
        return more;
    };
    const auto ended = [this, batches, takeBatch] {
        while (takeBatch()) { }
        if (showHintRowIfEmpty())
            return;
        // A file that could not be opened lists nothing and sizes nothing.
        if (batches->listed) {
            autosizeColumns();
            fitColumnsToEveryRow();
        }
    };
    m_jobs->start({ QString::fromUtf8(listtexts::kRebuildingList),
        [path = m_paths.workingCapturePath, batches](capture::JobProgress &progress) {
            std::shared_ptr<const capture::CaptureFile> file = capture::CaptureFile::open(path, nullptr);
            if (!file)
                return;
            progress.setTotal(file->sizeInBytes());
            {
                const std::lock_guard<std::mutex> hold(batches->lock);
                batches->file = file;
            }
            file->forEachOffsetBatch(
                [&](const std::uint64_t *offsets, std::size_t count, std::uint64_t walked) {
                    std::size_t waiting = 0;
                    {
                        const std::lock_guard<std::mutex> hold(batches->lock);
                        batches->offsets.insert(batches->offsets.end(), offsets, offsets + count);
                        waiting = batches->offsets.size();
                    }
                    progress.setDone(walked);
                    while (waiting > kRowsPerTick && !progress.cancelled()) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        const std::lock_guard<std::mutex> hold(batches->lock);
                        waiting = batches->offsets.size();
                    }
                    return !progress.cancelled();
                });
        },
        ended,
        [this, ended] {
            ended();
            Prompter::current().message(
                this, QString::fromUtf8(listtexts::kRebuildCancelled).arg(m_model->rowCount()));
        },
        [takeBatch] { takeBatch(); } });
}

void CTidewellDlg::fitColumnsToEveryRow()
{
    // The list is usable at once; the widest cells of every row come after,
    // from a walk nobody waits for, and fit the columns then.
    const auto walk = std::make_shared<WidestCellsWalk>(
        m_model->captureFile(), m_model->recordOffsets().size(), m_list->charAdvances());
    m_jobs->startQuiet({ {}, [walk](capture::JobProgress &progress) { walk->walk(progress); },
        [this, walk] {
            // The list may have been rebuilt while the walk ran. Widths measured on another file
            // do not fit the present rows and are dropped.
            if (walk->file() != m_model->captureFile())
                return;
            // The cells go in before the fit, since autosizeColumns reaches them through the
            // list's sizeHintForColumn.
            m_list->setWidestCells(walk->takeCells());
            autosizeColumns();
        }, {}, {} });
}

capture::CaptureSettings CTidewellDlg::settingsShownByControls() const
{
    // Starts from the stored settings, so fields that no control shows keep their values.
    capture::CaptureSettings shown = m_settings;
    shown.localIpsOnly = m_localIpsOnly->isChecked() ? 1 : 0;
    shown.filterByIpAddress = m_filterByIp->isChecked() ? 1 : 0;
    shown.filterIpAddress = m_ipAddress->address();
    // Three outcomes: 0 when all types are allowed, 1 for selected types only, and -1 while
    // neither radio button is on.
    shown.allowAllPacketTypes = m_allowAll->isChecked() ? 0 : m_allowSelected->isChecked() ? 1 : -1;
    shown.allowTcp = m_typeBoxes[0]->isChecked() ? 1 : 0;
    shown.allowUdp = m_typeBoxes[1]->isChecked() ? 1 : 0;
    shown.allowIcmp = m_typeBoxes[2]->isChecked() ? 1 : 0;
    shown.allowIgmp = m_typeBoxes[3]->isChecked() ? 1 : 0;
    shown.allowArp = m_typeBoxes[4]->isChecked() ? 1 : 0;
    shown.filterByPort = m_filterByPort->isChecked() ? 1 : 0;
    // A half-typed or invalid port does not reach the result: with 80 stored and letters in the
    // field, filterPortNumber stays 80.
    int port = 0;
    if (capture::checkPortText(m_port->text(), &port) == capture::PortTextProblem::None)
        shown.filterPortNumber = port; // else the last valid number stays
    return shown;
}

// Goes from the chosen line to the adapter index kept as its item data, and from there to the
// adapter's address text. No chosen line and an index outside the table both give the same
// fallback value.
std::uint32_t CTidewellDlg::chosenInterfaceAddress() const
{
    const int line = m_interfaceCombo->currentIndex();
    if (line < 0)
        return 0xFFFFFFFFu;
    const int adapter = m_interfaceCombo->itemData(line).toInt();
    if (adapter < 0 || std::size_t(adapter) >= m_interfaces.adapters.size())
        return 0xFFFFFFFFu;
    return capture::ipv4FromText(m_interfaces.adapters[std::size_t(adapter)].ipv4Text);
}

void CTidewellDlg::updateFilterTooltip()
{
    if (!m_filterGroup)
        return;
    m_filterGroup->setToolTip(QString::fromStdString(captureFilterShown()));
}

std::string CTidewellDlg::captureFilterShown() const
{
    return capture::buildFilterExpression(settingsShownByControls(), chosenInterfaceAddress());
}

bool CTidewellDlg::event(QEvent *event)
{
    // The filter controls lie over the group box as siblings; a tooltip asked
    // for over one of them without a tooltip of its own is the group's.
    if (event->type() == QEvent::ToolTip && m_filterGroup) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QRect area = m_filterGroup->geometry();
        // The group box is a direct child, so its geometry and the event's position are in the
        // same coordinates, those of this window. A tooltip asked for outside this area takes the
        // usual way.
        if (area.contains(help->pos())) {
            QToolTip::showText(help->globalPos(), m_filterGroup->toolTip(), this, area);
            return true;
        }
    }
    return QDialog::event(event);
}

void CTidewellDlg::recordMinimumSize()
{
    // The first size, also when a remembered layout made the window larger.
    m_minimumSize = frameGeometry().size() - size() + m_templateSize;
    m_minimumKnown = true;
    // The frame is the window manager's; the client part is what Qt can hold to.
    setMinimumSize(m_templateSize);
}

void CTidewellDlg::restoreLayout()
{
    const WindowLayout layout = WindowLayout::load(settings::store());
    // expandedTo takes the larger value in each direction: a saved 1200 by 300 with a template of
    // 800 by 600 gives 1200 by 600. The size is set before the place is tested, because that test
    // uses the frame's size.
    if (layout.size)
        resize(layout.size->expandedTo(m_templateSize));
    if (layout.position) {
        QList<QRect> screenAreas;
        for (const QScreen *screen : QGuiApplication::screens())
            screenAreas.append(screen->availableGeometry());
        // A place that no screen shows any more (a monitor unplugged) is dropped.
        if (shownByAScreen(QRect(*layout.position, frameGeometry().size()), screenAreas))
            move(*layout.position);
    }
    // Comes after size and place, so those describe the normal window. The flag is added to the
    // present state and the other state bits stay.
    if (layout.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    QHeaderView *header = m_list->horizontalHeader();
    // Stops at the shorter of the saved widths and the present columns, so a layout with another
    // number of columns still loads. A width of 0 or less is skipped and the column keeps the
    // fitted one.
    for (int column = 0; column < int(layout.columnWidths.size()) && column < header->count(); ++column) {
        if (layout.columnWidths[std::size_t(column)] > 0)
            header->resizeSection(column, layout.columnWidths[std::size_t(column)]);
    }
}

void CTidewellDlg::saveLayout()
{
    WindowLayout layout = WindowLayout::of(*this);
    const QHeaderView *header = m_list->horizontalHeader();
    // Widths are stored by column index, the order in which restoreLayout reads them back.
    for (int column = 0; column < header->count(); ++column)
        layout.columnWidths.push_back(header->sectionSize(column));
    layout.save(settings::store());
    settings::store().sync();
}

void CTidewellDlg::done(int result)
{
    // However the window ends (Close, Escape, the close box, a signal).
    if (isVisible())
        saveLayout();
    // Hides the window, so the layout has to be saved before this. A further call finds the window
    // hidden and does not save again.
    QDialog::done(result);
}

QSize CTidewellDlg::listMargins() const
{
    // In system dialog units: 6 across, 5 down.
    const DialogUnits system(QApplication::font());
    // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
    // base height. With a base of 8 by 16 pixels the margins are 6 * 8 / 4 = 12 and 5 * 16 / 8 =
    // 10.
    return QSize(6 * system.baseWidth() / 4, 5 * system.baseHeight() / 8);
}

// Only the right and bottom edges follow the window; the top left corner stays where the template
// put it. While the window is hidden the list keeps its present geometry.
void CTidewellDlg::anchorEventList()
{
    if (!m_list || !isVisible())
        return;
    const QSize margins = listMargins();
    QRect geometry = m_list->geometry();
    // QRect's right edge is the last pixel inside, hence the extra 1. In a window 500 wide with a
    // margin of 12 it is 487, which leaves pixels 488 to 499 free.
    geometry.setRight(width() - margins.width() - 1);
    geometry.setBottom(height() - margins.height() - 1);
    m_list->setGeometry(geometry);
}

void CTidewellDlg::placeSizeGrip()
{
    if (!m_sizeGrip)
        return;
    // The square's side is the scroll bar's width, but no more than keeps the
    // grip's triangle clear of the list's corner, which lies the two margins
    // in from the window's corner.
    const QSize margins = listMargins();
    // With margins of 12 and 10 the list's corner lies 22 pixels from the window's corner, counted
    // across plus down, so the side may be 21 at most. A scroll bar 17 wide gives 17, one 25 wide
    // is cut to 21.
    const int side = std::min(style()->pixelMetric(QStyle::PM_ScrollBarExtent),
        margins.width() + margins.height() - 1);
    m_sizeGrip->setGeometry(width() - side, height() - side, side, side);
    // Only the triangle below the square's anti-diagonal is the grip; the
    // rest of the square passes the mouse on to what lies beneath.
    m_sizeGrip->setMask(QRegion(QPolygon({ QPoint(side, 0), QPoint(side, side), QPoint(0, side) })));
    // Keeps the grip above its siblings, which could otherwise cover it and take the mouse.
    m_sizeGrip->raise();
}

void CTidewellDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Both helpers work from width() and height(), which already hold the new size when this event
    // arrives.
    anchorEventList();
    placeSizeGrip();
}

void CTidewellDlg::closeEvent(QCloseEvent *event)
{
    // The window's close box: like Escape, whose question may keep the window.
    QDialog::closeEvent(event);
}

void CTidewellDlg::reject()
{
    const auto end = [this] {
        stopCapture();
        QDialog::reject();
    };
    if (m_endingUnasked && m_endingUnasked()) {
        end();
        return;
    }
    proceedAfterSaveQuestion(end);
}
