#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

// Shown while a reply waits for its first reasoning or text: a spinning ring,
// "思考中… " and the seconds since it appeared, counting up every second.
class WaitingIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit WaitingIndicator(QWidget* parent = nullptr);

    int seconds() const { return m_seconds; }
    QString text() const;

private:
    void tick();

    QLabel* m_count;
    QTimer m_timer;
    int m_seconds = 0;
};
