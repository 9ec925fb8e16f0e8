/*
 * Checks that the remote capture dialog accepts only usable input and remembers only what it
 * accepted. One dialog is given a series of refused inputs and then a good one, each through
 * accept(), with the refusal read from the fixture's prompter. A second dialog then shows what the
 * settings store kept. The order matters: the refused cases must run first, while the dialog's
 * result and the store are still untouched.
 */
#include "capture/settings_store.h"
#include "ui/remote_capture_dialog.h"
#include "ui/ui_test_support.h"

#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

using testsupport::DialogFixture;

namespace {

// Gives null if the id belongs to a control that is not a line edit; callers use the result
// unchecked.
QLineEdit *edit(RemoteCaptureDialog &dialog, int id)
{
    return qobject_cast<QLineEdit *>(dialog.control(id));
}

TEST(RemoteCaptureDialog, StartRefusesWhatCannotBeUsedAndRemembersWhatWas)
{
    DialogFixture fixture;
    {
        RemoteCaptureDialog dialog;
        EXPECT_EQ(dialog.windowTitle(), "Capture on a Remote Host");
        EXPECT_TRUE(edit(dialog, RemoteCaptureDialog::IDC_REMOTE_HOST)->text().isEmpty());
        const struct
        {
            const char *host;
            const char *interface;
            const char *message;
        } refused[] = {
            { "", "eth0",
                "The remote host \"\" cannot be used: it is empty.\r\nEnter it as "
                "[user@]host[:port]." },
            { "-oProxyCommand=x", "eth0",
                "The remote host \"-oProxyCommand=x\" cannot be used: it must not begin with "
                "'-'.\r\n"
                "Enter it as [user@]host[:port]." },
            { "my host", "eth0",
                "The remote host \"my host\" cannot be used: it must not contain spaces or control "
                "characters.\r\nEnter it as [user@]host[:port]." },
            { "ana@server", "", "Enter the interface to capture on the remote host." },
        };
        // All cases reuse one dialog, so a refusal must leave it open for another try. In the last
        // case the host is fine and only the interface is missing.
        for (const auto &c : refused) {
            edit(dialog, RemoteCaptureDialog::IDC_REMOTE_HOST)->setText(c.host);
            edit(dialog, RemoteCaptureDialog::IDC_REMOTE_INTERFACE)->setText(c.interface);
            dialog.accept();
            EXPECT_NE(dialog.result(), QDialog::Accepted) << c.host;
            EXPECT_EQ(fixture.prompter->lastMessage().toStdString(), c.message);
        }
        EXPECT_FALSE(settings::store().contains("RemoteCapture/Host"))
            << "nothing refused is remembered";

        edit(dialog, RemoteCaptureDialog::IDC_REMOTE_HOST)->setText("ana@server:2222");
        // Spaces and a semicolon are accepted in an interface name, unlike spaces in the host, and
        // the text must come back unchanged in the request.
        edit(dialog, RemoteCaptureDialog::IDC_REMOTE_INTERFACE)->setText("eth0; not a shell");
        qobject_cast<QCheckBox *>(dialog.control(RemoteCaptureDialog::IDC_REMOTE_USE_FILTERS))
            ->setChecked(true);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.request().target, "ana@server:2222");
        EXPECT_EQ(dialog.request().interface, "eth0; not a shell");
        EXPECT_TRUE(dialog.request().useCaptureFilters);
    }
    // Created after the first dialog is gone, so its fields can only have been filled from the
    // settings store.
    RemoteCaptureDialog again;
    EXPECT_EQ(edit(again, RemoteCaptureDialog::IDC_REMOTE_HOST)->text(), "ana@server:2222");
    EXPECT_EQ(edit(again, RemoteCaptureDialog::IDC_REMOTE_INTERFACE)->text(), "eth0; not a shell");
    EXPECT_TRUE(
        qobject_cast<QCheckBox *>(again.control(RemoteCaptureDialog::IDC_REMOTE_USE_FILTERS))
            ->isChecked());
    EXPECT_EQ(settings::store().value("RemoteCapture/Host").toString(), "ana@server:2222");
}

} // namespace
