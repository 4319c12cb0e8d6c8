// The server search: merging of hits, and the search and connect-by-search against none, one and
// several servers on this computer (discovery on 127.0.0.1, local sockets in the test root).
#include <sys/socket.h>

#include "DataModuleFixture.h"
#include "KTTools/KTToolsProgram.h"
#include "TestSupport.h"

namespace dmtest {
namespace {

TEST(MergeServerEntry, MergesByNameAndKind) {
  struct Hit {
    const char *hit;
    int kind;
  };
  struct Case {
    const char *name;
    std::vector<Hit> hits;
    QStringList names;
    QStringList infos;
  };
  const Case cases[] = {
      {"both transports", {{"A@h1", 1}, {"A@PC", 2}}, {"A"}, {"#1#h1#2#PC"}},
      {"first address wins", {{"A@h1", 1}, {"A@h2", 1}}, {"A"}, {"#1#h1"}},
      {"letter case merges", {{"Praxis@h1", 1}, {"PRAXIS@PC", 2}}, {"Praxis"}, {"#1#h1#2#PC"}},
      {"no address", {{"A", 1}}, {"A"}, {"#1#"}},
      {"two servers", {{"A@h1", 1}, {"B@h2", 2}}, {"A", "B"}, {"#1#h1", "#2#h2"}},
  };
  for (const Case &c : cases) {
    QStringList names, infos;
    for (const Hit &h : c.hits) MergeServerEntry(QString::fromLatin1(h.hit), h.kind, names, infos);
    EXPECT_EQ(names, c.names) << c.name;
    EXPECT_EQ(infos, c.infos) << c.name;
  }
  EXPECT_EQ(ReplaceIpByHostName(QStringLiteral("A@no-ip-here")), QStringLiteral("A@no-ip-here"));
}

class SearchTest : public DataModuleTest {};

using testsupport::TSilentPort;

TEST_F(SearchTest, NoServer) {
  server->Stop();
  server.reset();
  // Ports nothing answers on; a stopped server's own ports could be taken by a parallel test's server.
  const TSilentPort closedPort(SOCK_STREAM), discovery(SOCK_DGRAM);
  ASSERT_GT(closedPort.Port(), 0);
  ASSERT_GT(discovery.Port(), 0);
  dm->SetTransportPorts(closedPort.Port());
  dm->Timings.DiscoveryPort = discovery.Port();
  dm->ApplyTimings();
  QStringList names, infos;
  EXPECT_EQ(dm->CollectServers(names, infos), 0);
  EXPECT_FALSE(dm->ConnectBySearch());
  EXPECT_TRUE(box.Requests().empty());
}

TEST_F(SearchTest, OneServer) {
  // The local probe answers on the server's port: the local row first, the server in its own row.
  QStringList names, infos;
  ASSERT_EQ(dm->CollectServers(names, infos), 2) << names.join('|').toStdString();
  EXPECT_EQ(names[0], QStringLiteral("[") + KTTools::GetComputerNameText() + QStringLiteral("]"));
  EXPECT_EQ(infos[0], QStringLiteral("#1#LocalHost"));
  EXPECT_EQ(names[1], QStringLiteral("TEST"));
  EXPECT_TRUE(infos[1].startsWith(QStringLiteral("#1#"))) << infos[1].toStdString();
  EXPECT_TRUE(infos[1].contains(QStringLiteral("#2#"))) << infos[1].toStdString();

  // Without the local row the search finds one server and connects to it on the base transport.
  dm->SetTransportPorts(1);
  ASSERT_TRUE(dm->ConnectBySearch()) << BoxTexts().join('|').toStdString();
  EXPECT_TRUE(dm->IsConnected());
  EXPECT_EQ(dm->RemoteServer->Transport(), dm->WinsockTransportUQ.get());
  EXPECT_EQ(dm->ConnectState, 0);
}

TEST_F(SearchTest, SeveralServersGoToTheList) {
  auto second = StartServer(QStringLiteral("ZWEI"), false);
  ASSERT_TRUE(second);
  dm->SetTransportPorts(1);
  EXPECT_FALSE(dm->ConnectBySearch());
  EXPECT_EQ(dm->ConnectState, 2);
  const QStringList found = dm->FoundServerNames.split(QStringLiteral("\r\n"));
  EXPECT_TRUE(found.contains(QStringLiteral("TEST"))) << dm->FoundServerNames.toStdString();
  EXPECT_TRUE(found.contains(QStringLiteral("ZWEI"))) << dm->FoundServerNames.toStdString();
  EXPECT_EQ(dm->FoundServerInfos.split(QStringLiteral("\r\n")).size(), found.size());

  // Connecting to the first server a transport sees, preferring one by name.
  ASSERT_TRUE(dm->ConnectFirstServer(dm->PipeTransportUQ.get(), 300, QStringLiteral("zwei")));
  EXPECT_TRUE(dm->PipeTransportUQ->ServerNameRuntime().startsWith(QStringLiteral("ZELTDB3-ZWEI")));
  dm->Logout();
  second->Stop();
}

}  // namespace
}  // namespace dmtest
