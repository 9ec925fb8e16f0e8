#include "app/accelerator_filter.h"

#include "ui/command_ids.h"
#include "ui/tidewell_dlg.h"

#include <QKeyEvent>
#include <QWidget>

bool AcceleratorFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_target || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return QObject::eventFilter(watched, event);
    // Key events reach the application filter once per widget they pass; take
    // only the one addressed to a window's focus widget.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || (!widget->isWindow() && widget != widget->window()->focusWidget()))
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() != Qt::Key_F3 || modifiers != Qt::NoModifier)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept(); // keep F3 from any shortcut; the key press follows
        return true;
    }
    m_target->onCommand(ids::ID_FIND_NEXT);
    return true;
}
