/*
 * Turns a stored manuscript font choice into an ordered list of families, and keeps an
 * EditorSurface in step with EditorSettings. followEditorSettings applies the current state once,
 * then again on every changed signal, passing the font choice through families.
 */
#include "ui/editor/writingmodes.h"

#include <QFontDatabase>

#include "ui/editor/editorsurface.h"
#include "ui/shared/theme.h"
#include "workspace/editorsettings.h"

namespace ManuscriptFaces {

namespace {

QStringList sansFamilies()
{
    return {QStringLiteral("Noto Sans CJK SC"),    QStringLiteral("Source Han Sans SC"),
            QStringLiteral("PingFang SC"),         QStringLiteral("Microsoft YaHei"),
            QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans")};
}

QStringList kaiFamilies()
{
    return {QStringLiteral("LXGW WenKai"),   QStringLiteral("KaiTi"),
            QStringLiteral("STKaiti"),       QStringLiteral("Kaiti SC"),
            QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL KaitiM GB")};
}

} // namespace

QStringList families(const QString& choice)
{
    // An empty choice gives the theme's list alone.
    if (choice.isEmpty())
        return Theme::manuscriptFamilies();
    // The sans list is returned without the theme's families after it.
    if (choice == sans)
        return sansFamilies();
    if (choice == kai)
        return kaiFamilies() + Theme::manuscriptFamilies();
    // Any other choice is taken as a family name and tried first, e.g. "Foo" gives {"Foo", then
    // the theme's families}.
    return QStringList{choice} + Theme::manuscriptFamilies();
}

bool kaiInstalled()
{
    const QStringList installed = QFontDatabase::families();
    // Names are matched case-insensitively against the installed families.
    for (const QString& family : kaiFamilies()) {
        if (installed.contains(family, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace ManuscriptFaces

void followEditorSettings(EditorSurface& surface, EditorSettings& settings)
{
    const auto apply = [&surface, &settings] {
        const EditorSettings::State& s = settings.state();
        surface.setColumnWidth(s.proseWidth);
        surface.setManuscriptFace(ManuscriptFaces::families(s.fontFamily), s.fontPx);
        surface.setTypewriter(s.typewriter);
        surface.setFocusMode(s.focusMode);
    };
    // The surface is the context object, so the connection ends when the surface is destroyed.
    QObject::connect(&settings, &EditorSettings::changed, &surface, apply);
    // Applied at once so the surface matches the settings before any change.
    apply();
}
