#pragma once

#include <QColor>
#include <QObject>
#include <QTextCursor>

class QTextEdit;
class QVariantAnimation;

// Focus mode of the writing surface: the paragraph holding the caret keeps
// the full text colour and every other paragraph is drawn in the faint ink,
// with a short fade when the caret moves to another paragraph. The fade is
// drawn as extra selections over the text, so the document's own formats are
// never touched and a caret move costs one block lookup. The author's
// selection is drawn over the fade and stays fully visible; a read-only
// surface (the assistant's typing reveal) is not faded.
class FocusFade : public QObject
{
    Q_OBJECT
public:
    explicit FocusFade(QTextEdit* edit);

    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    // The caret may have moved, or the surface became read-only or editable.
    void refresh();
    // The surface shows another document: the old paragraphs are gone.
    void documentReplaced();
    // Redraws with the palette's colours now.
    void repaint();
    bool fading() const;

private:
    void build();
    void clear();

    QTextEdit* m_edit;
    QVariantAnimation* m_fade;
    bool m_enabled = false;
    bool m_shown = false;
    // The caret's paragraph and the one it left (while the fade runs), each as
    // a cursor over the paragraph so that edits elsewhere move them along.
    QTextCursor m_current;
    QTextCursor m_previous;
    int m_blockCount = 0;
};
