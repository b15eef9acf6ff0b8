#pragma once

#include <QWidget>

class QPushButton;

// The data page: export (opens the export dialog), import (opens the import
// dialog) and the reset of the local settings.
class DataPage : public QWidget
{
    Q_OBJECT
public:
    explicit DataPage(QWidget* parent = nullptr);

    QPushButton* clearButton() const { return m_clear; }
    QPushButton* importButton() const { return m_import; }

Q_SIGNALS:
    // "清除 Clear" was pressed: reset at once, without asking.
    void resetRequested();
    // "导出 Export" was pressed: the export dialog opens on the source archive.
    void exportRequested();
    // "导入 Import" was pressed.
    void importRequested();

private:
    QPushButton* m_clear;
    QPushButton* m_import;
};
