#pragma once

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "assistant/aichatstore.h"
#include "host/fileservice.h"
#include "testsupport.h"
#include "ui/editor/editorarea.h"
#include "ui/shared/popupmenu.h"
#include "ui/shared/theme.h"
#include "waitresult.h"
#include "widgetinput.h"
#include "workspace/bookstore.h"
#include "workspace/fileops.h"
#include "workspace/uistore.h"

// The editor view over a real temporary book, in a window of its own beside a
// plain field that can take the focus away from the surface.
struct EditorFixture
{
    EditorFixture()
    {
        book = root.path() + QStringLiteral("/长夜");
        QDir().mkpath(book);
        permissions = testPermissions(root.path() + QStringLiteral("/user"));
        service = std::make_unique<FileService>(*permissions);
        files = std::make_unique<FileOps>(*service);
        store = std::make_unique<BookStore>(*files, ui);
        chats = std::make_unique<AiChatStore>(*store, *files, ui);
    }

    ~EditorFixture()
    {
        window.reset();
        chats.reset();
        store.reset();
    }

    QString abs(const QString& rel) const { return book + QLatin1Char('/') + rel; }
    void put(const QString& rel, const QString& text) const { writeFixture(abs(rel), text.toUtf8()); }
    QString disk(const QString& rel) const
    {
        QFile f(abs(rel));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Loads the book and shows the editor in an active window.
    bool open()
    {
        if (!waitResult(store->loadWorkspace(book)).ok())
            return false;
        chats->loadBook(book);
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        elsewhere = new QLineEdit(window.get());
        elsewhere->setObjectName(QStringLiteral("elsewhere"));
        column->addWidget(elsewhere);
        editor = new EditorArea(*store, ui, *chats, window.get());
        column->addWidget(editor, 1);
        window->resize(1000, 800);
        window->show();
        return QTest::qWaitForWindowActive(window.get());
    }

    EditorSurface* surface() const { return editor->surface(); }
    const BookStore::State& state() const { return store->state(); }

    void focusSurface() const
    {
        surface()->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }
    void focusElsewhere() const
    {
        elsewhere->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }
    // Selects `count` characters from `from` with Shift and the arrow keys.
    void selectByKeys(int from, int count) const
    {
        focusSurface();
        QTextCursor c = surface()->textCursor();
        c.setPosition(from);
        surface()->setTextCursor(c);
        for (int i = 0; i < count; ++i)
            QTest::keyClick(surface(), Qt::Key_Right, Qt::ShiftModifier);
    }

    // Types `text` key by key, as an input method delivers Chinese: one key event per character.
    static void type(QWidget* widget, const QString& text)
    {
        for (const QChar c : text) {
            if (c == QLatin1Char('\n'))
                QTest::keyClick(widget, Qt::Key_Return);
            else
                QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    // Right-clicks `widget` at `pos` the way the platform does: a context menu event.
    static void rightClick(QWidget* widget, QPoint pos)
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
        QApplication::sendEvent(widget, &event);
    }
    void rightClickSurface() const { rightClick(surface()->viewport(), QPoint(40, 40)); }

    // The open menu's (or submenu's) entry with `id`, or null.
    static const MenuEntry* entry(const MenuPanel* panel, const QString& id)
    {
        if (!panel)
            return nullptr;
        for (const MenuEntry& e : panel->entries()) {
            if (e.id == id)
                return &e;
        }
        return nullptr;
    }
    // Clicks the entry with `id` in `panel`.
    static bool choose(MenuPanel* panel, const QString& id) { return WidgetInput::choose(panel, id); }
    // Hovers the entry `id` so its submenu opens, and answers the submenu.
    static MenuPanel* openSubmenu(PopupMenu* menu, const QString& id)
    {
        MenuPanel* panel = menu->panel();
        for (int i = 0; panel && i < int(panel->entries().size()); ++i) {
            if (panel->entries()[std::size_t(i)].id == id) {
                QMouseEvent move(QEvent::MouseMove, QPointF(panel->entryRect(i).center()),
                                 panel->mapToGlobal(QPointF(panel->entryRect(i).center())), Qt::NoButton,
                                 Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(panel, &move);
                return menu->submenuPanel();
            }
        }
        return nullptr;
    }

    QTemporaryDir root;
    QString book;
    std::shared_ptr<PermissionSet> permissions;
    std::unique_ptr<FileService> service;
    std::unique_ptr<FileOps> files;
    UiStore ui;
    std::unique_ptr<BookStore> store;
    std::unique_ptr<AiChatStore> chats;
    std::unique_ptr<QWidget> window;
    QLineEdit* elsewhere = nullptr;
    EditorArea* editor = nullptr;
};
