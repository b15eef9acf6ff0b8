#include "historyrepo.h"

#include <QDebug>

#include "host/modules.h"

namespace {

// The module, loaded once for the whole program, never unloaded: repositories
// made by it may live until the program ends.
struct HistoryModule
{
    QString error;
    HistoryRepoFactory factory = nullptr;

    HistoryModule()
        : factory(reinterpret_cast<HistoryRepoFactory>(Modules::symbol(historyModuleFile, historyFactorySymbol, error)))
    {
    }
};

const HistoryModule& historyModule()
{
    static const HistoryModule module; // thread-safe: opened from the history's worker
    return module;
}

// A history whose module could not be loaded: it says so and records nothing.
class UnavailableHistoryRepo final : public HistoryRepo
{
public:
    UnavailableHistoryRepo(QString bookFolder, QString why)
        : HistoryRepo(std::move(bookFolder)), m_why(QStringLiteral("章节历史不可用 History is unavailable: ") + why)
    {
    }
    Result<bool> record(const QString&, const QString&, const QString&, qint64) override
    {
        return Result<bool>::failure(m_why);
    }
    void moved(const QList<std::pair<QString, QString>>&, qint64) override {}
    QList<HistoryState> states(const QString&) override { return {}; }
    std::optional<QString> text(const QString&, const QString&) override { return std::nullopt; }
    int prune(qint64) override { return 0; }
    Status repack() override { return Status::failure(m_why); }
    qint64 sizeOnDisk() const override { return 0; }

private:
    QString m_why;
};

} // namespace

std::unique_ptr<HistoryRepo> HistoryRepo::open(const QString& bookFolder)
{
    const HistoryModule& module = historyModule();
    if (module.factory)
        return std::unique_ptr<HistoryRepo>(module.factory(bookFolder));
    static const bool told = [&module] {
        qWarning().noquote() << "[history] the history module could not be loaded:" << module.error;
        return true;
    }();
    Q_UNUSED(told);
    return std::make_unique<UnavailableHistoryRepo>(bookFolder, module.error);
}
