#pragma once

#include <QObject>
#include <QString>

class SettingsDocuments;

// The author's writing preferences, kept in the settings document "editor"
// and written 800 ms after the last change. Every open editor follows them
// at once through changed().
class EditorSettings : public QObject
{
    Q_OBJECT
public:
    static inline const QString documentName = QStringLiteral("editor");
    static constexpr int widths[] = {720, 800, 920};
    static constexpr int minFontPx = 14;
    static constexpr int maxFontPx = 24;
    static constexpr int defaultFontPx = 17;

    struct State
    {
        bool typewriter = false;
        bool focusMode = false;
        // The writing column's maximum width in px: one of `widths`.
        int proseWidth = 720;
        int fontPx = defaultFontPx;
        // Empty: the manuscript's serif preference list.
        QString fontFamily;

        bool operator==(const State&) const = default;
    };

    // Reads the stored document; missing or malformed members keep their defaults.
    explicit EditorSettings(SettingsDocuments& documents, QObject* parent = nullptr);

    const State& state() const { return m_state; }

    void setTypewriter(bool on);
    void setFocusMode(bool on);
    // Widths other than the three offered are ignored.
    void setProseWidth(int px);
    // Clamped to 14–24 px.
    void setFontPx(int px);
    void setFontFamily(const QString& family);

Q_SIGNALS:
    void changed();

private:
    void update(State next);

    SettingsDocuments& m_documents;
    State m_state;
};
