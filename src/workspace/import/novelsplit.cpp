#include "novelsplit.h"

#include <algorithm>

#include "workspace/paths.h"

namespace {

// The numbers a heading counts with.
const QString numerals = QStringLiteral("0-9０-９零〇一二两三四五六七八九十百千万壹贰叁肆伍陆柒捌玖拾佰仟");

struct Section
{
    QString folder;
    QString title;
    bool preface = false;
    qsizetype start = 0; // where its body begins in the text
};

} // namespace

QString defaultHeadingPattern()
{
    // The title after the number may be set off by spaces or marks, or follow
    // directly; it holds none of the marks that run a sentence on.
    return QStringLiteral("(第[%1]+[章回节卷]|序章|楔子|番外|尾声|后记)[^，。；,;]{0,30}").arg(numerals);
}

QRegularExpression headingExpression(const QString& pattern, QString* error)
{
    QRegularExpression rx(QRegularExpression::anchoredPattern(pattern),
                          QRegularExpression::UseUnicodePropertiesOption);
    if (error) {
        // The offset counts in the wrapped pattern; the author sees their own.
        const qsizetype wrap = QRegularExpression::anchoredPattern(QString()).indexOf(u')');
        const qsizetype at = std::clamp<qsizetype>(rx.patternErrorOffset() - wrap, 0, pattern.size());
        *error = rx.isValid()
                     ? QString()
                     : QStringLiteral("%1（第 %2 个字符处 at %2）").arg(rx.errorString()).arg(at + 1);
    }
    if (rx.isValid())
        rx.optimize();
    return rx;
}

bool isVolumeHeading(QStringView heading)
{
    static const QRegularExpression volume(QStringLiteral("\\A第[%1]+卷").arg(numerals));
    return volume.match(heading).hasMatch();
}

ImportPlan splitNovel(QStringView text, const QRegularExpression& heading)
{
    ImportPlan plan;
    QList<Section> sections;
    QList<qsizetype> ends; // where each section's body ends
    sections.append({QString(), prefaceTitle, true, 0});
    QString folder;
    qsizetype lineStart = 0;
    while (lineStart <= text.size()) {
        qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        const QStringView line = text.sliced(lineStart, lineEnd - lineStart).trimmed();
        if (!line.isEmpty() && line.size() <= headingMaxLength && heading.match(line).hasMatch()) {
            ends.append(lineStart);
            const QString title = line.toString();
            if (isVolumeHeading(line)) {
                folder = title;
                sections.append({folder, volumePrefaceTitle, true, lineEnd + 1});
            } else {
                sections.append({folder, title, false, lineEnd + 1});
            }
        }
        lineStart = lineEnd + 1;
    }
    ends.append(text.size());

    for (qsizetype i = 0; i < sections.size(); ++i) {
        const Section& s = sections[i];
        const qsizetype start = std::min(s.start, text.size());
        const QStringView body = trimBlankLines(text.sliced(start, std::max(start, ends[i]) - start));
        // Text before a heading is kept only when there is some.
        if (s.preface && body.isEmpty())
            continue;
        ImportFile file;
        file.folder = s.folder;
        file.title = s.title;
        file.preface = s.preface;
        file.words = countWords(body);
        file.text = s.preface ? body.toString() + u'\n' : chapterFileText(s.title, body);
        if (s.preface && s.folder.isEmpty())
            plan.preface = body.toString();
        plan.files.append(std::move(file));
    }
    return plan;
}
