#pragma once

#include <QRect>
#include <QWidget>

// Six writing actions floating over selected text. Its buttons never take the
// keyboard focus, so pressing one leaves the selection in the surface.
class SelectionToolbar : public QWidget
{
    Q_OBJECT
public:
    // The toolbar's top edge stands this far above the selection's top.
    static constexpr int lift = 44;

    explicit SelectionToolbar(QWidget* parent);

    // Shows the toolbar centred over `selection` (parent coordinates), kept inside the parent.
    void showOver(const QRect& selection);

Q_SIGNALS:
    // The action's instruction verb.
    void chosen(const QString& cmd);

protected:
    void paintEvent(QPaintEvent* event) override;
};
