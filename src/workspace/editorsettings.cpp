/*
 * Keeps the editor preferences in one State. The State is read from the settings document named
 * documentName when the object is built. Each setter copies the current State, changes one field
 * and passes the copy to update(). update() stores the copy, saves it through SettingsDocuments
 * and emits changed(), but only when the copy differs from what is held. fromJson and toJson
 * convert between State and the stored JSON, and fromJson checks each member on its own.
 */
#include "workspace/editorsettings.h"

#include <algorithm>

#include "workspace/settingsdocuments.h"

namespace {

using Json = SettingsDocuments::Json;

// True only for a value listed in widths: 800 passes, 750 does not.
bool knownWidth(int px)
{
    return std::ranges::find(EditorSettings::widths, px) != std::end(EditorSettings::widths);
}

// Starts from the State defaults and overwrites a member only when its key exists with the
// expected JSON type. A document that is not an object gives all defaults, a proseWidth outside
// widths is dropped, and fontPx is clamped, so 30 becomes 24 and 9 becomes 14.
EditorSettings::State fromJson(const Json& doc)
{
    EditorSettings::State s;
    if (!doc.is_object())
        return s;
    if (auto it = doc.find("typewriter"); it != doc.end() && it->is_boolean())
        s.typewriter = it->get<bool>();
    if (auto it = doc.find("focusMode"); it != doc.end() && it->is_boolean())
        s.focusMode = it->get<bool>();
    if (auto it = doc.find("proseWidth");
        it != doc.end() && it->is_number_integer() && knownWidth(it->get<int>()))
        s.proseWidth = it->get<int>();
    if (auto it = doc.find("fontPx"); it != doc.end() && it->is_number_integer())
        s.fontPx = std::clamp(it->get<int>(), EditorSettings::minFontPx, EditorSettings::maxFontPx);
    if (auto it = doc.find("fontFamily"); it != doc.end() && it->is_string())
        s.fontFamily = QString::fromStdString(it->get<std::string>());
    return s;
}

Json toJson(const EditorSettings::State& s)
{
    // All five members are always written, so a saved document holds the full set even when some
    // still have their defaults.
    Json doc = Json::object();
    doc["typewriter"] = s.typewriter;
    doc["focusMode"] = s.focusMode;
    doc["proseWidth"] = s.proseWidth;
    doc["fontPx"] = s.fontPx;
    doc["fontFamily"] = s.fontFamily.toStdString();
    return doc;
}

} // namespace

EditorSettings::EditorSettings(SettingsDocuments& documents, QObject* parent)
    : QObject(parent), m_documents(documents), m_state(fromJson(documents.loadDocument(documentName)))
{
}

void EditorSettings::update(State next)
{
    // An unchanged state returns here, so calling a setter with the current value neither saves
    // nor emits changed().
    if (next == m_state)
        return;
    m_state = std::move(next);
    m_documents.saveDocument(documentName, toJson(m_state));
    Q_EMIT changed();
}

void EditorSettings::setTypewriter(bool on)
{
    State next = m_state;
    next.typewriter = on;
    update(next);
}

void EditorSettings::setFocusMode(bool on)
{
    State next = m_state;
    next.focusMode = on;
    update(next);
}

void EditorSettings::setProseWidth(int px)
{
    // An unlisted width is dropped silently: nothing is saved and no signal is sent.
    if (!knownWidth(px))
        return;
    State next = m_state;
    next.proseWidth = px;
    update(next);
}

void EditorSettings::setFontPx(int px)
{
    State next = m_state;
    next.fontPx = std::clamp(px, minFontPx, maxFontPx);
    update(next);
}

void EditorSettings::setFontFamily(const QString& family)
{
    State next = m_state;
    next.fontFamily = family;
    update(next);
}
