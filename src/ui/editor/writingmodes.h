#pragma once

#include <QString>
#include <QStringList>

class EditorSettings;
class EditorSurface;

// The manuscript faces the editor page offers besides any installed family.
namespace ManuscriptFaces {
inline const QString serif;                         // the default serif list
inline const QString sans = QStringLiteral("sans"); // a CJK sans
inline const QString kai = QStringLiteral("kai");   // a Kai (brush) face
// The families to ask for, in preference order, for a stored font choice.
QStringList families(const QString& choice);
// Whether a Kai face is installed on this machine.
bool kaiInstalled();
} // namespace ManuscriptFaces

// Keeps a writing surface in step with the author's editor settings: the
// column width, the face and size, typewriter and focus mode, now and after
// every change.
void followEditorSettings(EditorSurface& surface, EditorSettings& settings);
