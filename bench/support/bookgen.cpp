/*
 * Writes deterministic synthetic books for the benchmarks: syntheticChapter draws Chinese text
 * from a seeded generator, generateBook lays chapters out in numbered volume folders beside a
 * project record, and readAllFiles reads a folder tree back and counts its characters.
 */
#include "bookgen.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>

namespace {

// Common characters and punctuation, so word counting and search see real text.
const QString pool = QStringLiteral("的一是了我不人在他有这个上们来到时大地为子中你说生国年着就那和要她出也得"
                                    "里后自以会家可下而过天去能对小多然于心学么"
                                    "之都好看起发当没成只如事把还用第样道想作种开美总从无情己面最女但现前些所"
                                    "同日手又行意动方期它头经长儿回位分爱老因很"
                                    "给名法间斯知世什两次使身者被高已亲其进此话常与活正感见明问力理尔点文几定"
                                    "本公特做外孩相西果走将月十实向声车全信重三"
                                    "夜风雨雪山河城门剑光影灯");
const QString punctuation = QStringLiteral("，。，，、；！？");

} // namespace

QString syntheticChapter(int chars, quint32 seed)
{
    QRandomGenerator rng(seed);
    QString text;
    // Room for the characters plus the paragraph breaks, which written does not count.
    text.reserve(chars + chars / 50 + 16);
    int written = 0;
    int sentence = 0;
    int paragraph = 0;
    while (written < chars) {
        text.append(pool.at(rng.bounded(pool.size())));
        ++written;
        // The threshold is redrawn on every character, between 8 and 19, so a sentence ends after
        // 8 to 19 characters; punctuation counts toward chars, so the text can end one past it.
        if (++sentence >= 8 + int(rng.bounded(12))) {
            text.append(punctuation.at(rng.bounded(punctuation.size())));
            ++written;
            sentence = 0;
            // In the same way, a paragraph ends after 4 to 7 sentences.
            if (++paragraph >= 4 + int(rng.bounded(4))) {
                text.append(QStringLiteral("\n\n"));
                paragraph = 0;
            }
        }
    }
    return text;
}

QStringList generateBook(const QString& folder, int chapters, int folders, int charsPerChapter)
{
    QStringList paths;
    paths.reserve(chapters);
    QDir().mkpath(folder + QStringLiteral("/.zentora"));
    {
        QFile record(folder + QStringLiteral("/.zentora/project.json"));
        if (record.open(QIODevice::WriteOnly))
            record.write("{\n  \"targetWords\": 0,\n  \"statusByPath\": {},\n  \"expanded\": {},\n  "
                         "\"openTabs\": [],\n"
                         "  \"activeRel\": null,\n  \"wordsToday\": 0,\n  \"today\": \"\"\n}");
    }
    // Ceiling division, with folders below 1 treated as 1: 2,000 chapters in 20 folders gives 100
    // per volume, and in 40 folders gives 50.
    const int perFolder = std::max(1, (chapters + std::max(1, folders) - 1) / std::max(1, folders));
    for (int i = 0; i < chapters; ++i) {
        // Chapter i goes to volume i / perFolder + 1, which is created at its first chapter;
        // chapter numbers run across volumes, starting at 1.
        const QString dir = folder + QStringLiteral("/第%1卷").arg(i / perFolder + 1);
        if (i % perFolder == 0)
            QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/第%1章.md").arg(i + 1);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(syntheticChapter(charsPerChapter, quint32(i + 1)).toUtf8());
        paths.append(path);
    }
    return paths;
}

qsizetype readAllFiles(const QString& folder)
{
    qsizetype chars = 0;
    // Hidden files are included, so .zentora is counted too; files that fail to open are skipped,
    // and sizes are in UTF-16 characters.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            chars += QString::fromUtf8(f.readAll()).size();
    }
    return chars;
}
