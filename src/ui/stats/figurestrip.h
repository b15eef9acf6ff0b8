#pragma once

#include <QFont>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class ShapedLine;

// The statistics view's headline figures side by side, each a small caption
// over its value, painted as one row: eight labels would each cost a widget
// made, laid out and shown for a few words. A screen reader reads the row as
// one text, every caption followed by its figure.
class FigureStrip : public QWidget
{
    Q_OBJECT
public:
    explicit FigureStrip(const QStringList& captions, QWidget* parent = nullptr);
    ~FigureStrip() override;

    int count() const { return int(m_figures.size()); }
    QString caption(int index) const;
    QString value(int index) const;
    void setValue(int index, const QString& value);
    // Every caption with its figure, as a screen reader reads the row.
    QString spoken() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Figure;
    const ShapedLine& shapedCaption(const Figure& figure) const;
    const ShapedLine& shapedValue(const Figure& figure) const;
    double columnWidth(const Figure& figure) const;

    QFont m_captionFont;
    QFont m_valueFont;
    std::vector<std::unique_ptr<Figure>> m_figures;
};
