#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/palette/paletteentries.h"

class AiSettingsStore;
class BookStore;
class PaletteList;
class PipelineStore;
class QLineEdit;
class UiStore;

// The command palette: a dimmed backdrop over the whole window with a panel of
// commands near the top, shown while the interface store's `paletteOpen` is set.
// Its entries are built from the stores each time it opens. Typing filters them,
// the arrows move the selection, Enter or a click runs the selected one and
// closes; Escape and a click on the backdrop close. Every close goes through
// setPalette(false).
//
// It is stacked above the body and the bars and below the dialog and any pop-up
// menu, which are created after it and so lie above it.
class CommandPalette : public QWidget
{
    Q_OBJECT
public:
    CommandPalette(UiStore& ui, BookStore& book, AiSettingsStore& ai, PipelineStore& pipeline,
                   QWidget* window);

    static constexpr int panelWidth = 520;
    // The panel's top as a share of the window's height.
    static constexpr double topShare = 0.12;

    QWidget* panel() const { return m_panel; }
    QLineEdit* input() const { return m_input; }
    PaletteList* list() const { return m_list; }
    const PaletteSelection& selection() const { return m_selection; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void sync();
    void openNow();
    void closeNow();
    void close();
    void runRow(int row);
    bool handleKey(int key);
    void relayout();
    void selectionChanged();

    UiStore& m_ui;
    BookStore& m_book;
    AiSettingsStore& m_ai;
    PipelineStore& m_pipeline;
    PaletteSelection m_selection;
    QWidget* m_panel;
    QLineEdit* m_input;
    PaletteList* m_list;
    bool m_open = false;
    bool m_dialogShown = false;
    // Where the keyboard focus was before the palette took it, given back on closing.
    QPointer<QWidget> m_focusBefore;
};
