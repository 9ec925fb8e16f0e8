#include "ui/own_window.h"

#include "capture/settings_store.h"
#include "ui/window_layout.h"

#include <QCloseEvent>
#include <QKeyEvent>

OwnWindow::OwnWindow(QWidget *parent, const char *layoutSection, QSize firstSize)
    : QWidget(parent, Qt::Window)
    , m_layoutSection(layoutSection)
    , m_firstSize(firstSize)
{ }

void OwnWindow::restoreLayout()
{
    restoreOwnWindowLayout(*this, settings::store(), m_layoutSection, m_firstSize);
}

void OwnWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OwnWindow::closeEvent(QCloseEvent *event)
{
    if (isVisible()) {
        WindowLayout::of(*this).save(settings::store(), m_layoutSection);
        settings::store().sync();
    }
    QWidget::closeEvent(event);
}
