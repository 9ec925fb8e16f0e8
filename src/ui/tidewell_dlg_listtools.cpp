// Find in the event list, the post-capture filters (by text and by expression) and the About box.
#include "ui/tidewell_dlg.h"

#include "capture/capture_messages.h"
#include "capture/filter_program.h"
#include "eventlist/event_list_model.h"
#include "eventlist/list_expression_filter.h"
#include "eventlist/list_text_search.h"
#include "ui/about_dlg.h"
#include "ui/command_ids.h"
#include "ui/dialog_runner.h"
#include "ui/expression_dialog.h"
#include "ui/find_dialog.h"
#include "ui/find_in_column.h"
#include "ui/job_runner.h"
#include "ui/list_tools_texts.h"
#include "ui/mru_combo_box.h"
#include "ui/post_capture_filtering.h"
#include "ui/prompter.h"
#include "ui/sort_list_ctrl.h"
#include "ui/time_display.h"

// Searches in a job, on a snapshot and a copy of the search text, so the worker doesn't read the
// live model. The worker leaves its result in the shared row, and the completion step hands it to
// found; a negative row means no match.
void CTidewellDlg::findListMatch(int fromRow, std::function<void(int)> found)
{
    auto row = std::make_shared<int>(-1);
    m_jobs->start({ QString::fromUtf8(listtexts::kSearchingList),
        [rows = m_model->snapshot(), needle = listsearch::listSearchText(), column = m_findColumn,
            fromRow, row](capture::JobProgress &progress) {
            *row = listsearch::findRow(rows, needle, column, fromRow, &progress);
        },
        [row, found = std::move(found)] { found(*row); }, {}, {} });
}

void CTidewellDlg::selectListMatch(int row)
{
    m_list->selectRow(row);
    m_list->setFocus();
    // onFindNext() continues from the row after this one.
    m_lastMatchRow = row;
}

void CTidewellDlg::findFirstListMatch(const QString &text)
{
    // Stored before the search starts, because findListMatch() copies it from there, and
    // onFindNext() later searches for the same text.
    listsearch::listSearchText() = listsearch::searchTextOf(text);
    findListMatch(0, [this](int row) {
        if (row >= 0)
            selectListMatch(row);
        else
            Prompter::current().message(this, QString::fromUtf8(listtexts::kNotFound));
    });
}

void CTidewellDlg::onFindInColumn()
{
    // Reset before the dialog opens, so even after a Cancel the next F3 starts at row 1.
    m_lastMatchRow = 0;
    CFindInColumn dialog(this);
    const int choice = CFindInColumn::choiceOfColumn(m_findColumn);
    dialog.setColumnChoice(choice < 0 ? 0 : choice);
    if (runModalDialog(dialog) != QDialog::Accepted)
        return;
    const int column = CFindInColumn::columnOfChoice(dialog.columnChoice());
    // A choice without a column falls back to the timestamp, since a negative m_findColumn would
    // search every column.
    m_findColumn = column < 0 ? decode::ColumnTimestamp : column;
    findFirstListMatch(dialog.searchText());
}

void CTidewellDlg::onFindAnyColumn()
{
    // Even a Cancel leaves F3 searching every column.
    m_findColumn = -1;
    m_lastMatchRow = 0;
    CFind dialog(this);
    if (runModalDialog(dialog) != QDialog::Accepted)
        return;
    findFirstListMatch(dialog.searchText());
}

void CTidewellDlg::onFindNext()
{
    // A cancelled search leaves the last match where it was.
    int from = m_lastMatchRow + 1;
    // Wraps past the end: with 10 rows and the last match in row 9, from becomes 10 and goes back
    // to 0. An empty list also gives 0.
    if (from > m_model->rowCount() - 1)
        from = 0;
    findListMatch(from, [this](int row) {
        if (row >= 0)
            selectListMatch(row);
        else
            m_lastMatchRow = -1; // the next F3 starts again at the top
    });
}

bool CTidewellDlg::refuseWhileCapturing()
{
    if (!isCapturing())
        return false;
    const auto &refusal = capture::messages::kRefuseChangeDisplayWhileCapturing;
    Prompter::current().message(this, QString::fromUtf8(refusal.data(), qsizetype(refusal.size())));
    return true;
}

void CTidewellDlg::onPostFilter()
{
    if (refuseWhileCapturing())
        return;
    CPostCaptureFiltering dialog(this);
    if (runModalDialog(dialog) != QDialog::Accepted)
        return;
    // Not trimmed: blanks around the text take part in the test.
    const std::string filter = listsearch::searchTextOf(dialog.filterText());
    if (m_model->isHintRowShown()) {
        if (!listsearch::RowMatcher(m_model->snapshot(), filter).matches(0, -1))
            m_model->clearRows();
        return;
    }
    auto kept = std::make_shared<std::vector<std::uint32_t>>();
    m_jobs->start({ QString::fromUtf8(listtexts::kFilteringList),
        [rows = m_model->snapshot(), filter, kept](capture::JobProgress &progress) {
            *kept = listsearch::packetsOfRowsContaining(rows, filter, &progress);
        },
        [this, kept, filtered = !filter.empty()] {
            if (kept->size() != m_model->rowOrder().size())
                m_list->showRows(std::move(*kept));
            // An empty text is in every row: it filters nothing.
            m_filterActive = m_filterActive || filtered;
            updateEventListLabel();
        },
        {}, {} });
}

std::shared_ptr<const capture::FilterProgram> CTidewellDlg::compileListExpression(
    const QString &expression, bool *refused)
{
    *refused = false;
    if (expression.isEmpty())
        return nullptr;
    // Without a capture there is no link type of its own; the expression is
    // still checked, as for the frames this program captures.
    const auto file = m_model->captureFile();
    std::string reason;
    auto program = file ? capture::FilterProgram::compileFor(expression.toStdString(), *file, &reason)
                        : capture::FilterProgram::compile(expression.toStdString(), DLT_EN10MB, 0, &reason);
    if (!program) {
        *refused = true;
        Prompter::current().message(
            this, QString::fromUtf8(listtexts::kExpressionRefused).arg(QString::fromStdString(reason)));
    }
    return program;
}

void CTidewellDlg::runListExpression(std::shared_ptr<const capture::FilterProgram> program)
{
    if (!program)
        return; // an empty expression keeps every row
    if (m_model->isHintRowShown() || !m_model->captureFile()) {
        m_model->clearRows(); // the hint row is no packet: nothing matches
        return;
    }
    auto kept = std::make_shared<std::vector<std::uint32_t>>();
    m_jobs->start({ QString::fromUtf8(listtexts::kFilteringList),
        [rows = m_model->snapshot(), program, kept](capture::JobProgress &progress) {
            *kept = listfilter::packetsOfRowsMatching(rows, *program, &progress);
        },
        [this, kept] {
            if (kept->size() != m_model->rowOrder().size())
                m_list->showRows(std::move(*kept));
            m_filterActive = true;
            updateEventListLabel();
        },
        {}, {} });
}

void CTidewellDlg::onFilterExpression()
{
    runExpressionDialog({});
}

void CTidewellDlg::runExpressionDialog(const QString &shown)
{
    if (refuseWhileCapturing())
        return;
    CExpressionDialog dialog(
        CExpressionDialog::Purpose::ListFilter, QString::fromStdString(captureFilterShown()), this);
    if (!shown.isEmpty())
        dialog.expressionBox()->setEditText(shown);
    std::shared_ptr<const capture::FilterProgram> program;
    dialog.setCheck([this, &program](const QString &expression) {
        bool refused = false;
        program = compileListExpression(expression, &refused);
        return !refused;
    });
    if (runModalDialog(dialog) != QDialog::Accepted)
        return;
    runListExpression(std::move(program));
}

bool CTidewellDlg::filterWithExpression(const QString &text)
{
    if (m_jobs->refuseWhileBusy(this) || refuseWhileCapturing())
        return false;
    const QString expression = text.trimmed();
    bool refused = false;
    auto program = compileListExpression(expression, &refused);
    if (refused)
        return false;
    if (!expression.isEmpty())
        CExpressionDialog::addToHistory(expression);
    runListExpression(std::move(program));
    return true;
}

void CTidewellDlg::onAbout()
{
    CAboutDlg dialog(this);
    runModalDialog(dialog);
}

void CTidewellDlg::onTimeDisplayCommand(int command)
{
    TimeDisplay time = m_model->timeDisplay();
    if (command == ids::ID_SET_TIME_REFERENCE) {
        const std::int64_t packet = m_model->packetOfRow(selectedRow());
        if (packet < 0)
            return; // no row chosen, or the hint row
        time = TimeDisplay { decode::TimeForm::SinceReference, packet };
    } else if (const std::optional<decode::TimeForm> form = timeFormOfCommand(command)) {
        time.form = *form;
    }
    setTimeDisplayForm(time.form);
    m_model->setTimeDisplay(time);
    // A list sorted by its times is sorted by the times it now shows.
    if (m_list->sortedColumn() == decode::ColumnTimestamp)
        m_list->sortAgain();
}
