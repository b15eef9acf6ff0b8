/*
 * Builds the placeholder for the editor area: a faint menu glyph, a title, a hint and a
 * new-chapter button, stacked and centred by the stretches above and below them. setHasChapters
 * switches between the two sets of texts, resizes the glyph and shows the button only when there
 * are no chapters. A click on the button is passed on as newChapterRequested.
 */
#include "ui/editor/emptystate.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/shared/icons.h"
#include "ui/shared/label.h"
#include "ui/shared/theme.h"

namespace {

// The three-lines icon, faint.
class Glyph : public QWidget
{
public:
    explicit Glyph(QWidget* parent) : QWidget(parent) {}
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Fills the widget's whole rectangle, so the icon's size is the fixed size setHasChapters
        // gives it.
        Icons::paint(p, QRectF(rect()), QStringLiteral("menu"), Theme::inkFaint);
    }
};

} // namespace

EmptyState::EmptyState(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("editorEmpty"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->addStretch(1);
    m_icon = new Glyph(this);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_title = makeLabel(QString(), Theme::interfaceFont(Theme::textMd), Theme::inkDim, this);
    m_title->setObjectName(QStringLiteral("emptyTitle"));
    m_title->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_title);
    m_hint = makeLabel(QString(), Theme::interfaceFont(Theme::textLabel), Theme::inkFaint, this);
    m_hint->setObjectName(QStringLiteral("emptyHint"));
    m_hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_hint);
    m_button = new QPushButton(QStringLiteral("+ 新建第一章 New Chapter"), this);
    m_button->setObjectName(QStringLiteral("newFirstChapter"));
    m_button->setProperty("variant", QStringLiteral("primary"));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setFocusPolicy(Qt::NoFocus);
    column->addSpacing(6);
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(m_button, &QPushButton::clicked, this, &EmptyState::newChapterRequested);
    // Set to the opposite of the value passed next, because setHasChapters returns early when
    // nothing changes. Without this, the field's default of true would leave the labels empty and
    // the glyph unsized.
    m_hasChapters = false;
    setHasChapters(true);
}

void EmptyState::setHasChapters(bool hasChapters)
{
    if (hasChapters == m_hasChapters)
        return;
    m_hasChapters = hasChapters;
    // The glyph is 32 px beside the pick-a-file hint and 40 px when the folder is empty.
    const int icon = hasChapters ? 32 : 40;
    m_icon->setFixedSize(icon, icon);
    if (hasChapters) {
        m_title->setText(QStringLiteral("从左侧资源管理器选择一个 .md 文件开始写作"));
        m_hint->setText(QStringLiteral("Select a markdown file from the explorer to start writing"));
    } else {
        m_title->setText(QStringLiteral("这个文件夹还是空的 The folder is empty"));
        m_hint->setText(QStringLiteral("从创建第一章开始你的创作 · Start by creating your first chapter"));
    }
    m_button->setVisible(!hasChapters);
}

void EmptyState::paintEvent(QPaintEvent*) {}
