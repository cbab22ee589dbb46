// The store over QtKeychain. Its jobs answer asynchronously, through the
// event loop (libsecret's answers come through GLib's main context, which
// Qt's event dispatcher runs); each call here starts one job and runs a
// local event loop until the job has finished.
#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <chrono>
#include <functional>
#include <memory>

#include "keyring/credential_store.h"

namespace tarvexo {

namespace {

// How long one call waits for the keyring: long enough for the user to type
// a locked keyring's password into its prompt, short enough that a script is
// not held for good by a keyring that never answers. The D-Bus calls beneath
// have their own limit of 25 seconds; only a prompt waits longer.
constexpr std::chrono::seconds kKeyringAnswerLimit{120};

class KeyringStore final : public CredentialStore {
 public:
  KeyringStore() {
    if (!QCoreApplication::instance())
      ownApplication_ = std::make_unique<QCoreApplication>(argc_, argv_);
  }

  KeyringResult Read(const CredentialKey& key) override {
    return Run(std::make_unique<QKeychain::ReadPasswordJob>(Service()), key,
               [](QKeychain::Job& job, KeyringResult& result) {
                 result.Password =
                     static_cast<QKeychain::ReadPasswordJob&>(job).textData().toStdString();
               });
  }

  KeyringResult Store(const CredentialKey& key, const std::string& password) override {
    auto job = std::make_unique<QKeychain::WritePasswordJob>(Service());
    job->setTextData(QString::fromStdString(password));
    return Run(std::move(job), key);
  }

  // The keyring's delete answers the same whether or not an entry stood, so
  // a read tells the two apart first.
  KeyringResult Remove(const CredentialKey& key) override {
    if (KeyringResult found = Read(key); found.Answer != KeyringAnswer::Done) return found;
    return Run(std::make_unique<QKeychain::DeletePasswordJob>(Service()), key);
  }

 private:
  static QString Service() { return QString::fromLatin1(kKeyringService); }

  // Starts the job and waits for its end; onDone reads what a finished job
  // holds.
  using OnDone = std::function<void(QKeychain::Job&, KeyringResult&)>;
  static KeyringResult Run(std::unique_ptr<QKeychain::Job> job, const CredentialKey& key,
                           const OnDone& onDone = {}) {
    job->setAutoDelete(false);
    // The plaintext fallback would write the password into a settings file.
    job->setInsecureFallback(false);
    job->setKey(QString::fromStdString(key.Text()));

    bool finished = false;
    QEventLoop loop;
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&] {
      finished = true;
      loop.quit();
    });
    QTimer::singleShot(kKeyringAnswerLimit, &loop, &QEventLoop::quit);
    job->start();
    // The window takes no input meanwhile; it still repaints.
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    KeyringResult result;
    if (!finished) {
      // The keyring's library may still call the job back: it is left to
      // delete itself once it finishes.
      job.release()->setAutoDelete(true);
      result.Problem = "the keyring did not answer within " +
                       std::to_string(kKeyringAnswerLimit.count()) +
                       " seconds (it may be waiting to be unlocked)";
      return result;
    }
    switch (job->error()) {
      case QKeychain::NoError:
        result.Answer = KeyringAnswer::Done;
        if (onDone) onDone(*job, result);
        break;
      case QKeychain::EntryNotFound: result.Answer = KeyringAnswer::NoEntry; break;
      default:
        result.Problem = job->errorString().toStdString();
        if (result.Problem.empty()) result.Problem = "the keyring gave no reason";
        break;
    }
    return result;
  }

  inline static int argc_ = 1;
  inline static char program_[] = "tarvexo-sms";
  inline static char* argv_[] = {program_, nullptr};
  std::unique_ptr<QCoreApplication> ownApplication_;
};

}  // namespace

std::unique_ptr<CredentialStore> OpenKeyring() { return std::make_unique<KeyringStore>(); }

}  // namespace tarvexo
