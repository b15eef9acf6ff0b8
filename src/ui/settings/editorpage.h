#pragma once

#include <QWidget>

// The editor preferences page. Its controls show fixed states and change
// nothing: the editor's behaviour is fixed for now.
class EditorPage : public QWidget
{
    Q_OBJECT
public:
    explicit EditorPage(QWidget* parent = nullptr);
};
