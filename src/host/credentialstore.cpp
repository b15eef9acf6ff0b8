/*
 * Wraps QtKeychain's read, write and delete jobs as coroutines. Each call builds a job for the
 * service and account, starts it, waits for its finished signal, then maps the job's error code to
 * a result. A missing entry reads as nullopt and removes as success. Every other error becomes a
 * failure whose text is prefixed with the store's name.
 */
#include "credentialstore.h"

#include <memory>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include "identity.h"

namespace {

// Jobs are deleted later: the coroutine resumes from the job's own signal.
struct DeleteLater
{
    void operator()(QObject* o) const { o->deleteLater(); }
};
template <typename Job> using JobPtr = std::unique_ptr<Job, DeleteLater>;

template <typename Job> JobPtr<Job> makeJob(const QString& service, const QString& account)
{
    JobPtr<Job> job(new Job(service));
    // Auto-delete is off so the job outlives its finished signal and its error and data can still
    // be read afterwards; the JobPtr owns it instead.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

// Runs a job to its end. The error text QtKeychain gives never holds the secret.
QCoro::Task<> run(QKeychain::Job* job)
{
    // The awaiter is created before start(), so a job that finishes at once cannot emit before
    // anyone listens.
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
}

QString failureText(const QKeychain::Job& job)
{
    return QStringLiteral("credential store: %1").arg(job.errorString());
}

} // namespace

CredentialStore::CredentialStore(QString service) : m_service(std::move(service)) {}

QString CredentialStore::defaultService()
{
    return Identity::identifier + QStringLiteral(".provider-keys");
}

QCoro::Task<Result<std::optional<QString>>> CredentialStore::read(QString account) const
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, account);
    co_await run(job.get());
    // Checked before the general error test, so a missing entry is an empty answer and not a
    // failure.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::optional<QString>();
    if (job->error() != QKeychain::NoError)
        co_return Result<std::optional<QString>>::failure(failureText(*job));
    co_return std::optional<QString>(job->textData());
}

QCoro::Task<Status> CredentialStore::write(QString account, QString secret) const
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, account);
    job->setTextData(secret);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        co_return Status::failure(failureText(*job));
    co_return Status();
}

QCoro::Task<Status> CredentialStore::remove(QString account) const
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, account);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        co_return Status::failure(failureText(*job));
    co_return Status();
}
