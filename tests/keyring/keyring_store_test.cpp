// The store against a real GNOME Keyring, on a D-Bus session and in a home
// folder of the test's own. Every test uses accounts of its own, since the
// keyring lives for the whole test program. No password is ever printed:
// comparisons say only whether two passwords are the same.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "keyring/credential_store.h"
#include "support/private_keyring.h"

namespace tarvexo {
namespace {

using testing::SharedKeyring;

::testing::AssertionResult HoldsPassword(const KeyringResult& result, const std::string& expected) {
  if (result.Answer != KeyringAnswer::Done)
    return ::testing::AssertionFailure()
           << "no password read: answer " << static_cast<int>(result.Answer) << ", "
           << result.Problem;
  if (result.Password != expected)
    return ::testing::AssertionFailure() << "another password was read";
  return ::testing::AssertionSuccess();
}

class KeyringStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SharedKeyring().Problem().empty())
      GTEST_SKIP() << "no GNOME Keyring on a D-Bus session of its own could start: "
                   << SharedKeyring().Problem();
    SharedKeyring().UseInThisProcess();
    store_ = OpenKeyring();
  }

  std::unique_ptr<CredentialStore> store_;
};

TEST_F(KeyringStoreTest, StoresReadsReplacesAndRemovesAnEntry) {
  const CredentialKey key = KeyFor("http://127.0.0.1:18086/sdk/send", "cycle@example.com");
  EXPECT_EQ(store_->Read(key).Answer, KeyringAnswer::NoEntry);

  ASSERT_EQ(store_->Store(key, "first-pw").Answer, KeyringAnswer::Done);
  EXPECT_TRUE(HoldsPassword(store_->Read(key), "first-pw"));

  // Replaced, not added beside: a later read and a removal see one entry.
  const std::string second = "第二 pw\twith tab";
  ASSERT_EQ(store_->Store(key, second).Answer, KeyringAnswer::Done);
  EXPECT_TRUE(HoldsPassword(store_->Read(key), second));

  EXPECT_EQ(store_->Remove(key).Answer, KeyringAnswer::Done);
  EXPECT_EQ(store_->Read(key).Answer, KeyringAnswer::NoEntry);
  EXPECT_EQ(store_->Remove(key).Answer, KeyringAnswer::NoEntry);
}

TEST_F(KeyringStoreTest, KeepsTwoGatewaysAndTwoAccountsApart) {
  const CredentialKey keys[] = {
      KeyFor("http://gw-one.example/sdk/send", "alice"),
      KeyFor("http://gw-one.example/sdk/send", "bob"),
      KeyFor("http://gw-two.example/sdk/send", "alice"),
      KeyFor("http://gw-one.example:8080/sdk/send", "alice"),
  };
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(store_->Store(keys[i], "pw-" + std::to_string(i)).Answer, KeyringAnswer::Done);
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(HoldsPassword(store_->Read(keys[i]), "pw-" + std::to_string(i))) << i;

  // The same gateway written another way is the same entry.
  EXPECT_TRUE(HoldsPassword(store_->Read(KeyFor("HTTP://GW-ONE.example:80/x", "alice")), "pw-0"));

  ASSERT_EQ(store_->Remove(keys[0]).Answer, KeyringAnswer::Done);
  EXPECT_EQ(store_->Read(keys[0]).Answer, KeyringAnswer::NoEntry);
  for (int i = 1; i < 4; ++i)
    EXPECT_TRUE(HoldsPassword(store_->Read(keys[i]), "pw-" + std::to_string(i))) << i;
}

// Keyring managers and secret-tool list the entry under the program's name;
// the password is in no file of the home folder in the clear (the keyring's
// own file is encrypted).
TEST_F(KeyringStoreTest, SecretToolListsTheEntryAndNoFileHoldsThePassword) {
  const std::string password = "listed-pw-5c1e";
  const CredentialKey key = KeyFor("http://127.0.0.1:18086/sdk/send", "listed@example.com");
  ASSERT_EQ(store_->Store(key, password).Answer, KeyringAnswer::Done);

  const std::string listed = SharedKeyring().SecretToolSearch(kKeyringService);
  EXPECT_NE(listed.find("attribute.server = Tarvexo SMS\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("attribute.user = http://127.0.0.1:18086 listed@example.com\n"),
            std::string::npos)
      << listed;
  EXPECT_EQ(listed.find(password), std::string::npos);

  // The keyring's file is there, under the home folder searched.
  EXPECT_FALSE(SharedKeyring().FilesHolding("GnomeKeyring").empty());
  EXPECT_TRUE(SharedKeyring().FilesHolding(password).empty());
}

}  // namespace
}  // namespace tarvexo
