// The hosts keep one session in the store beside tavimgr's: the binding to
// the DLLs and every use of the store's own operations share it. Run against
// the scripted store, which counts the sessions opened and closed.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/seekhost/dll_bindings.h"
#include "hosts/seekhost/store_extensions.h"
#include "testing/qxtavi_double/qxdouble_control.h"

namespace {

std::vector<std::uint32_t> Sessions(const char* operation) {
  std::vector<std::uint32_t> sessions;
  QXDOUBLE_CALL call;
  for (std::int32_t i = 0; QxDouble_GetCall(i, &call); ++i) {
    if (std::string(operation) == call.operation) sessions.push_back(call.session);
  }
  return sessions;
}

class StoreSession : public ::testing::Test {
 protected:
  StoreSession() { QxDouble_Reset(); }
  // The store counts the sessions of the whole process.
  std::int32_t Opened() const { return QxDouble_SessionsOpened() - opened_before_; }

 private:
  std::int32_t opened_before_ = QxDouble_SessionsOpened();
};

TEST_F(StoreSession, TheBindingAndEveryUseOfTheStoreShareOneSessionBesideTavimgrs) {
  std::uint32_t hosts_session = 0;
  {
    seekhost::Dlls dlls;
    // tavimgr's, opened when it was attached, and the hosts'.
    ASSERT_EQ(2, Opened());
    hosts_session = QxDouble_LatestSession();
    std::vector<std::string> names;
    dlls.CandidateEntries("app.lib", "total", &names);
    {
      seekhost::StoreExtensions listing, checking;
      std::string comments;
      std::vector<seekhost::StoreEntry> entries;
      listing.Directory("app.lib", &comments, &entries);
      checking.Directory("app.lib", &comments, &entries);
      seekhost::LibraryJobs jobs("a job");
      jobs.Enter("app.lib");
    }
    EXPECT_EQ(2, Opened());
    EXPECT_EQ(std::vector<std::uint32_t>(2, hosts_session), Sessions("QXTAVI_LibraryDirectory"));
    EXPECT_EQ(std::vector<std::uint32_t>{hosts_session}, Sessions("QXTAVI_BeginJob"));
    // Still open while the binding lives.
    EXPECT_TRUE(Sessions("QXTAVI_CloseSession").empty());
  }
  EXPECT_EQ(std::vector<std::uint32_t>{hosts_session}, Sessions("QXTAVI_CloseSession"));
}

// Without the binding, the uses of the store that overlap share one
// session; it is closed when the last goes, and the next opens another.
TEST_F(StoreSession, IsClosedWhenItsLastUserGoes) {
  {
    std::optional<seekhost::StoreExtensions> first(std::in_place);
    seekhost::StoreExtensions second;
    first.reset();
    EXPECT_TRUE(Sessions("QXTAVI_CloseSession").empty());
    EXPECT_EQ(1, Opened());
  }
  EXPECT_EQ(1u, Sessions("QXTAVI_CloseSession").size());
  seekhost::StoreExtensions later;
  EXPECT_EQ(2, Opened());
}

}  // namespace
