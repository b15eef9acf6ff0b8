#pragma once

#include <QLabel>

// A one-line label that cuts its text with an ellipsis to the width it is
// given, and may be given less than its text needs.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    ElidedLabel(const QFont& font, const QColor& colour, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString m_full;
};
