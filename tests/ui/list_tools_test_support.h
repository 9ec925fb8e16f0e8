// Shared set-up for the list tool tests: a main dialog over a small capture
// of hand-built frames, and a runner that answers the list tools' dialogs.
#pragma once

#include "capture/interface_matching.h"
#include "eventlist/event_list_model.h"
#include "eventlist/list_text_search.h"
#include "ui/command_ids.h"
#include "ui/dialog_runner.h"
#include "ui/job_runner.h"
#include "ui/post_capture_filtering.h"
#include "ui/sort_list_ctrl.h"
#include "ui/tidewell_dlg.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

enum class Frame { Udp, Tcp, Arp, Marked }; // Marked: UDP from 10.9.9.9

inline Bytes listFrame(Frame kind, int host)
{
    const Bytes dstMac = mac("00:11:22:33:44:55");
    const Bytes srcMac = mac("00:aa:bb:cc:dd:ee");
    const Bytes src = ip4(kind == Frame::Marked ? "10.9.9.9" : "192.168.5." + std::to_string(host));
    const Bytes dst = ip4("192.168.7.200");
    FrameBuilder f;
    switch (kind) {
    case Frame::Udp:
    case Frame::Marked:
        f.ethernet(dstMac, srcMac, 0x0800).ipv4(17, src, dst, 28).udp(4000, 53, 8);
        break;
    case Frame::Tcp:
        f.ethernet(dstMac, srcMac, 0x0800).ipv4(6, src, dst, 40).tcp(4000, 80, 1, 0, 0x02);
        break;
    case Frame::Arp:
        f.ethernet(mac("ff:ff:ff:ff:ff:ff"), srcMac, 0x0806)
            .be16(1)
            .be16(0x0800)
            .u8(6)
            .u8(4)
            .be16(1)
            .raw(srcMac)
            .raw(src)
            .raw(mac("00:00:00:00:00:00"))
            .raw(dst);
        break;
    }
    return f.take();
}

// The main dialog with its event list; runner answers the list tools' dialogs.
struct ListToolsFixture : DialogFixture
{
    std::unique_ptr<CTidewellDlg> dlg;
    std::function<int(QDialog &)> runner;

    ListToolsFixture()
    {
        dlg = std::make_unique<CTidewellDlg>(paths, capture::InterfaceTable {});
        prompter->messages.clear(); // the "no interfaces" message of an empty table
        // The tests write working captures by hand and then replace them;
        // keeping unsaved packets is tested on its own.
        prompter->unscriptedSaveChoice = SaveChoice::Discard;
        listsearch::listSearchText().clear(); // process-wide: no test inherits another's
        setModalDialogRunner(
            [this](QDialog &dialog) { return runner ? runner(dialog) : int(QDialog::Rejected); });
    }
    ~ListToolsFixture()
    {
        setModalDialogRunner({});
        dlg.reset();
    }

    // Writes the frames as the working capture file and lists them.
    void load(const std::vector<Frame> &frames)
    {
        std::vector<TestPacket> packets;
        for (std::size_t i = 0; i < frames.size(); ++i)
            packets.push_back(TestPacket { listFrame(frames[i], int(i) + 1) });
        writeFile(paths.workingCapturePath, buildSavefile(packets));
        rebuild();
    }
    // Lists the working capture file and waits for the last row.
    void rebuild()
    {
        dlg->RebuildEventList();
        dlg->jobs().waitUntilIdle();
    }
    // A press and release on the middle of the column's header, as the mouse
    // does it (the dialog must be shown); waits for the sort it starts.
    void clickHeader(int column, Qt::MouseButton button = Qt::LeftButton, bool wait = true)
    {
        QHeaderView *header = list().horizontalHeader();
        const QPoint middle(
            header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
            header->height() / 2);
        QWidget *target = header->viewport();
        QMouseEvent press(QEvent::MouseButtonPress, middle, target->mapToGlobal(middle), button,
            button, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, middle, target->mapToGlobal(middle), button,
            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
        if (wait)
            dlg->jobs().waitUntilIdle();
    }
    // Runs a command and waits for the job it started, if any.
    void command(int id)
    {
        dlg->onCommand(id);
        dlg->jobs().waitUntilIdle();
    }
    // The list filter (ID_POST_FILTER) with text, as the user types it and presses OK.
    void postFilter(const QString &text)
    {
        runner = [text](QDialog &dialog) {
            auto *filtering = qobject_cast<CPostCaptureFiltering *>(&dialog);
            if (!filtering)
                return int(QDialog::Rejected);
            filtering->filterEdit()->setText(text);
            filtering->okButton()->click();
            return filtering->result();
        };
        command(ids::ID_POST_FILTER);
    }
    EventListModel &model() const { return *dlg->eventModel(); }
    CSortListCtrl &list() const { return *dlg->eventList(); }

    // The cells of one column, top to bottom.
    std::vector<QString> column(int column) const
    {
        std::vector<QString> cells;
        for (int row = 0; row < model().rowCount(); ++row)
            cells.push_back(model().cellString(row, column));
        return cells;
    }
    // The packet numbers ("No." cells) top to bottom.
    std::vector<int> numbers() const
    {
        std::vector<int> shown;
        for (const QString &cell : column(0))
            shown.push_back(cell.toInt());
        return shown;
    }
};

} // namespace testsupport
