/*
 * Exercises DebuggerLink over real sockets: connecting, the frame format, putting incoming frames
 * together, concurrent sends, and what happens when the peer goes away. Many tests build a
 * Connected, which joins a listening test server and a link, then write raw bytes at one end and
 * check them at the other. Receiving is polled, because ReceiveMessage returns kLinkNoMessage
 * while no whole frame is there. The lost handler and the log hook are plain functions, so they
 * record into globals that the tests using them reset first. Loss under the default handler ends
 * the process, so that case runs in a child started from this same executable.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/DebuggerLink.h"
#include "foundation/Log.h"
#include "foundation/Process.h"
#include "foundation/TextConvert.h"
#include "tests/foundation/LinkTestServer.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/LogLevelScope.h"

namespace {

// Calls ReceiveMessage until a frame is complete or the time is up.
int32_t ReceiveWithin(DebuggerLink& link, std::string& payload, int timeoutMs = kLinkTestWaitMs) {
  // The steady clock keeps the limit right even if the wall clock is changed. The time is checked
  // before each call, so a timeout of 0 returns kLinkNoMessage without touching the link.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int32_t type = link.ReceiveMessage(payload);
    if (type != kLinkNoMessage) return type;
    SleepMilliseconds(1);
  }
  return kLinkNoMessage;
}

// The server is declared first, so it exists before the link connects and outlives it on
// destruction. The checks are EXPECT rather than ASSERT because a gtest ASSERT returns from the
// function, which a constructor does not allow.
struct Connected {
  TLinkTestServer server;
  DebuggerLink link;
  Connected() {
    EXPECT_TRUE(server.Ok());
    // The kernel queues the new connection on the listening socket, so a single thread can connect
    // first and accept afterwards.
    EXPECT_TRUE(link.Connect("127.0.0.1", server.Port()));
    EXPECT_TRUE(server.Accept());
  }
};

int gLostCalls = 0;
void CountLost(DebuggerLink&) { ++gLostCalls; }

std::vector<std::string> gHookLines;
// Joins level and text into one string, so level 0 with "x" is kept as "0|x" and the tests can
// check the level as a prefix. The line is copied, so the pointer need not stay valid after the
// call.
void RecordHook(int level, const char* line) {
  gHookLines.push_back(std::to_string(level) + "|" + line);
}

TEST(DebuggerLink, TypeCodesReadInLetterOrder) {
  // The first letter goes into the highest byte: 'I' 0x49, 'N' 0x4E, 'I' 0x49, 'T' 0x54.
  EXPECT_EQ(LinkType("INIT"), 0x494E4954);
  EXPECT_EQ(LinkType("LOGM"), ('L' << 24) | ('O' << 16) | ('G' << 8) | 'M');
}

TEST(DebuggerLink, ConnectsToTheNamedLoopbackHost) {
  Connected c;
  EXPECT_TRUE(c.link.IsConnected());
  EXPECT_EQ(c.server.PeerAddress(), 0x7F000001u);
  EXPECT_EQ(c.link.Host(), "127.0.0.1");
  EXPECT_EQ(c.link.Port(), c.server.Port());
}

TEST(DebuggerLink, FailedConnectLogsAndLeavesTheLinkDown) {
  // A socket bound but never listening: connects to its port are refused,
  // and no other test process can take the port while this test runs (a
  // closed listener's port could be handed out again at once).
  const int bound = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(bound, 0);
  // Closes the descriptor on every way out, including the early returns of the ASSERT lines below.
  struct TCloser {
    int fd;
    ~TCloser() { ::close(fd); }
  } closer{bound};
  // The port stays 0, so bind picks a free one and getsockname has to be asked which it was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(bound, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);
  TLogCapture log;
  DebuggerLink link;
  EXPECT_FALSE(link.Connect("127.0.0.1", port));
  EXPECT_FALSE(link.IsConnected());
  EXPECT_NE(log.Text().find("Connection refused"), std::string::npos) << log.Text();
  // Not connected: sends are dropped and nothing is received.
  link.SendMessage(LinkType("OPEN"), "x;");
  link.SendCode(LinkType("INIT"));
  // A call that finds no message must leave the caller's string as it was.
  std::string payload = "kept";
  EXPECT_EQ(link.ReceiveMessage(payload), kLinkNoMessage);
  EXPECT_EQ(payload, "kept");
  EXPECT_FALSE(link.Connect("", port));
  // 70000 does not fit a 16-bit port, whose highest value is 65535.
  EXPECT_FALSE(link.Connect("127.0.0.1", 70000));
}

TEST(DebuggerLink, SentFramesFollowTheWireFormat) {
  Connected c;
  c.link.SendCode(LinkType("INIT"));
  c.link.SendMessage(LinkType("OPEN"), "abc;");
  // The zero in the middle shows that the length comes from the size argument and not from a
  // terminator.
  const char raw[] = {1, 0, 2};
  c.link.SendData(LinkType("LOGM"), raw, sizeof raw);
  std::string bytes;
  // Each frame has an 8-byte header: 8 + 0 for INIT, 8 + 4 for OPEN, 8 + 3 for LOGM.
  ASSERT_TRUE(c.server.Read(8 + 12 + 11, bytes));
  // The type travels in letter order but the length has its lowest byte first. The strings need
  // explicit sizes, since the embedded zeros would otherwise cut them short.
  EXPECT_EQ(bytes, std::string("INIT\0\0\0\0", 8) + std::string("OPEN\x04\0\0\0abc;", 12) +
                       std::string("LOGM\x03\0\0\0\x01\0\x02", 11));
}

TEST(DebuggerLink, LargePayloadArrivesWhole) {
  Connected c;
  std::string payload(300000, '\0');
  // i * 7 alone repeats every 256 bytes. Adding i >> 11 shifts the pattern by one every 2048
  // bytes, so a lost or swapped block does not go unnoticed.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + (i >> 11));
  std::string received;
  // Reads on a second thread because the payload may be larger than the socket buffers, and a send
  // waiting for room needs someone to drain them. The string is looked at only after the join.
  std::thread reader([&] { c.server.Read(8 + payload.size(), received, 2 * kLinkTestWaitMs); });
  c.link.SendMessage(LinkType("READ"), payload);
  reader.join();
  ASSERT_EQ(received.size(), 8 + payload.size());
  EXPECT_EQ(received.substr(0, 8), std::string("READ\xE0\x93\x04\0", 8));  // 300000 = 0x0493E0
  EXPECT_TRUE(received.compare(8, std::string::npos, payload) == 0);
}

TEST(DebuggerLink, TwoFramesInOneWriteAreTakenOneByOne) {
  Connected c;
  ASSERT_TRUE(c.server.Write(TLinkTestServer::Frame("LSET", "5;chunk;12;") + TLinkTestServer::Frame("STRT", "")));
  std::string payload = "junk";
  EXPECT_EQ(ReceiveWithin(c.link, payload), LinkType("LSET"));
  EXPECT_EQ(payload, "5;chunk;12;");
  payload = "junk";
  // Called without waiting: both frames came in one write, so the second must be at hand once the
  // first is taken.
  EXPECT_EQ(c.link.ReceiveMessage(payload), LinkType("STRT"));
  EXPECT_EQ(payload, "");  // a frame of length 0 gives an empty payload
  EXPECT_EQ(c.link.ReceiveMessage(payload), kLinkNoMessage);
}

TEST(DebuggerLink, PartialFrameWaitsForItsLastByte) {
  Connected c;
  std::string body(20000, 'q');
  std::string frame = TLinkTestServer::Frame("LSRC", body);
  // The frame has 8 + 20000 = 20008 bytes, of which 20007 are sent now.
  ASSERT_TRUE(c.server.Write(frame.substr(0, frame.size() - 1)));
  // Drain everything that was sent: still incomplete.
  std::string payload;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLinkTestWaitMs);
  // ReceiveMessage answers the same for no data and for half a frame, so BufferedBytes is what
  // shows that all sent bytes have arrived.
  while (c.link.BufferedBytes() < frame.size() - 1 && std::chrono::steady_clock::now() < deadline) {
    EXPECT_EQ(c.link.ReceiveMessage(payload), kLinkNoMessage);
  }
  EXPECT_EQ(c.link.BufferedBytes(), frame.size() - 1);
  EXPECT_EQ(c.link.ReceiveMessage(payload), kLinkNoMessage);
  ASSERT_TRUE(c.server.Write(frame.substr(frame.size() - 1)));
  EXPECT_EQ(ReceiveWithin(c.link, payload), LinkType("LSRC"));
  EXPECT_EQ(payload, body);
  EXPECT_EQ(c.link.ReceiveMessage(payload), kLinkNoMessage);
}

TEST(DebuggerLink, HugeAnnouncedLengthDoesNotAllocate) {
  Connected c;
  // The length bytes, lowest first, read 0xFFFFFFF0 = 4294967280, while just 3 payload bytes
  // follow. The frame can't complete, so each call must report no message.
  ASSERT_TRUE(c.server.Write(std::string("READ\xF0\xFF\xFF\xFF", 8) + "abc"));
  std::string payload;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(c.link.ReceiveMessage(payload), kLinkNoMessage);
}

TEST(DebuggerLink, ConcurrentSendsNeverInterleave) {
  Connected c;
  constexpr int kThreads = 4, kFrames = 400;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kFrames; ++i) {
        // Sizes straddle the 8192-byte send pieces.
        std::string payload(static_cast<size_t>((i * 997) % 12000), static_cast<char>('a' + t));
        // The body names its sender and index. Thread 2 with i = 9 sends "2;9;" and then 8973
        // letters 'c', so the reader can check origin, order and size.
        c.link.SendMessage(LinkType("TEST"), std::to_string(t) + ";" + std::to_string(i) + ";" + payload);
      }
    });
  }
  std::vector<int> next(kThreads, 0);
  bool ok = true;
  // Reads while the senders are still running, so that they don't stall on full socket buffers.
  for (int n = 0; n < kThreads * kFrames && ok; ++n) {
    std::string header, body;
    ok = c.server.Read(8, header, kLinkTestWaitMs);
    if (!ok) break;
    EXPECT_EQ(header.substr(0, 4), "TEST");
    uint32_t length = 0;
    // Builds the length lowest byte first: 11 23 00 00 gives 0x2311 = 8977. The cast to unsigned
    // char stops bytes from 0x80 up being sign-extended into the higher bits.
    for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(static_cast<unsigned char>(header[4 + i])) << (8 * i);
    ok = c.server.Read(length, body, kLinkTestWaitMs);
    if (!ok) break;
    size_t a = body.find(';'), b = body.find(';', a + 1);
    int t = std::stoi(body.substr(0, a)), i = std::stoi(body.substr(a + 1, b - a - 1));
    // Checked before t is used as an index into next.
    if (t < 0 || t >= kThreads) {
      ADD_FAILURE() << "bad frame " << body.substr(0, 40);
      ok = false;
      break;
    }
    // Threads may alternate in any way, but the frames of one thread must arrive in the order it
    // sent them.
    EXPECT_EQ(i, next[t]++);
    std::string rest = body.substr(b + 1);
    EXPECT_EQ(rest, std::string(static_cast<size_t>((i * 997) % 12000), static_cast<char>('a' + t)));
  }
  for (auto& s : senders) s.join();
  EXPECT_TRUE(ok);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kFrames);
}

TEST(DebuggerLink, SendToAClosedPeerIsLoggedNotFatal) {
  Connected c;
  // The first writes after a peer closes can still succeed, as its reset arrives later. That is
  // why many sends follow instead of one.
  c.server.CloseClient();
  gHookLines.clear();
  SetLogErrorHook(&RecordHook);
  // Writing to a reset connection raises SIGPIPE unless the link prevents
  // it; reaching the end of this test is the check.
  for (int i = 0; i < 50; ++i) c.link.SendMessage(LinkType("OPEN"), std::string(1000, 'z'));
  SetLogErrorHook(nullptr);
  // ASSERT stops the test here, as the next line reads element 0.
  ASSERT_FALSE(gHookLines.empty());
  EXPECT_EQ(gHookLines[0].substr(0, 2), "0|");
  EXPECT_TRUE(c.link.IsConnected());  // a failed send does not close the link
}

TEST(DebuggerLink, ReconnectsOnceAndKeepsBufferedBytes) {
  Connected c;
  std::string frame = TLinkTestServer::Frame("CONS", "help;");
  // Five bytes are "CONS" and the first of the four length bytes, so the cut falls inside the
  // header.
  ASSERT_TRUE(c.server.Write(frame.substr(0, 5)));
  // The listener stays open, which is what lets the link connect again.
  c.server.CloseClient();
  gLostCalls = 0;
  c.link.SetLostHandler(&CountLost);
  std::string payload;
  bool reaccepted = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLinkTestWaitMs);
  while (!reaccepted && std::chrono::steady_clock::now() < deadline) {
    // Receiving and accepting alternate on one thread: ReceiveMessage notices the closed
    // connection and connects again, then Accept picks the new connection up.
    EXPECT_EQ(c.link.ReceiveMessage(payload), kLinkNoMessage);
    reaccepted = c.server.Accept(5);
  }
  ASSERT_TRUE(reaccepted);
  EXPECT_EQ(gLostCalls, 0);
  EXPECT_TRUE(c.link.IsConnected());
  // The rest of the frame comes over the new connection.
  ASSERT_TRUE(c.server.Write(frame.substr(5)));
  EXPECT_EQ(ReceiveWithin(c.link, payload), LinkType("CONS"));
  EXPECT_EQ(payload, "help;");
  // No new handshake: the first thing on the new connection is what we send.
  c.link.SendCode(LinkType("LBRK"));
  std::string bytes;
  ASSERT_TRUE(c.server.Read(8, bytes));
  EXPECT_EQ(bytes, std::string("LBRK\0\0\0\0", 8));
}

TEST(DebuggerLink, AdoptedSocketCarriesFramesBothWaysAndStartsEmpty) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  DebuggerLink link;
  gLostCalls = 0;
  link.SetLostHandler(&CountLost);
  // Half a frame from an earlier connection must not join the new one.
  int stale[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stale), 0);
  // Four letters and one length byte, an incomplete header.
  ASSERT_EQ(::write(stale[1], "LOGM\5", 5), 5);
  link.AdoptSocket(stale[0]);
  std::string payload;
  EXPECT_EQ(ReceiveWithin(link, payload, 50), kLinkNoMessage);
  EXPECT_EQ(link.BufferedBytes(), 5u);
  ::close(stale[1]);

  // Adopting a second socket drops the 5 stale bytes. The test closes only its own ends, stale[1]
  // and ends[1], and leaves the adopted ones to the link.
  link.AdoptSocket(ends[0]);
  EXPECT_EQ(link.BufferedBytes(), 0u);
  const std::string frame = TLinkTestServer::Frame("OPEN", "3;4;data");
  ASSERT_EQ(::write(ends[1], frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  EXPECT_EQ(ReceiveWithin(link, payload), LinkType("OPEN"));
  EXPECT_EQ(payload, "3;4;data");
  link.SendCode(LinkType("READ"));
  char sent[8];
  ASSERT_EQ(::read(ends[1], sent, sizeof sent), 8);
  EXPECT_EQ(std::string(sent, 8), std::string("READ\0\0\0\0", 8));

  // Without a host the closed pair cannot be re-made: the link is lost.
  ::close(ends[1]);
  {
    TLogLevelScope quiet(-1);
    EXPECT_EQ(link.ReceiveMessage(payload), kLinkNoMessage);
  }
  EXPECT_EQ(gLostCalls, 1);
  EXPECT_FALSE(link.IsConnected());
}

TEST(DebuggerLink, LostLinkIsLoggedAsAnErrorAndReported) {
  Connected c;
  gLostCalls = 0;
  c.link.SetLostHandler(&CountLost);
  c.server.CloseClient();
  // With the listener gone too, connecting again is refused and the link has to give up.
  c.server.CloseListener();
  gHookLines.clear();
  SetLogErrorHook(&RecordHook);
  std::string payload;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLinkTestWaitMs);
  while (gLostCalls == 0 && std::chrono::steady_clock::now() < deadline) {
    EXPECT_EQ(c.link.ReceiveMessage(payload), kLinkNoMessage);
    SleepMilliseconds(1);
  }
  SetLogErrorHook(nullptr);
  EXPECT_EQ(gLostCalls, 1);
  EXPECT_FALSE(c.link.IsConnected());
  bool logged = false;
  // rfind with position 0 tries only the start of the line, so this is a prefix test for level 0.
  for (const std::string& l : gHookLines) logged |= l.rfind("0|", 0) == 0 && l.find("Developer link lost") != std::string::npos;
  EXPECT_TRUE(logged);
}

// Child of the next test: loses its link with the default handler in place.
TEST(DebuggerLinkChild, DISABLED_LoseLink) {
  // No lost handler is set here, so ReceiveMessage should end the process inside the loop. The
  // DISABLED_ prefix keeps this test out of ordinary runs.
  Connected c;
  c.server.CloseClient();
  c.server.CloseListener();
  std::string payload;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLinkTestWaitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    c.link.ReceiveMessage(payload);
    SleepMilliseconds(1);
  }
  // Reaching this point means the process was not ended.
}

TEST(DebuggerLink, LostLinkEndsTheProcessWithAFailureCode) {
  char self[4096];
  // readlink writes no terminator, so the returned count gives the length of the path.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  std::string output;
  int status = -1;
  // The return value tells whether the child could be run, and its exit code comes back separately
  // in status. The filter picks the one test, which gtest would skip without the second flag.
  ASSERT_EQ(RunProcessCaptured({FromUtf8(std::string(self, static_cast<size_t>(n))),
                                u"--gtest_filter=DebuggerLinkChild.DISABLED_LoseLink",
                                u"--gtest_also_run_disabled_tests"},
                               output, &status),
            0);
  EXPECT_EQ(status, kDebuggerLinkLostExitCode) << output;
  EXPECT_NE(output.find("Developer link lost: closed"), std::string::npos) << output;
}

TEST(DebuggerLink, HostComesFromTheOptionBeforeTheColon) {
  struct Case {
    std::u16string value;
    bool ok;
    std::string host;
  } cases[] = {
      {u"127.0.0.1:40001", true, "127.0.0.1"},
      {u"devbox:1234", true, "devbox"},  // the port after ':' is ignored
      {u"a:b:c", true, "a"},
      {u"127.0.0.1", false, ""},  // no ':' gives no link
      {u":40001", false, ""},     // no host named: no link
      {u"", false, ""},
  };
  for (const Case& k : cases) {
    // A refused option must leave the output string alone, so it starts with a value that no case
    // yields.
    std::string host = "unchanged";
    EXPECT_EQ(DebuggerHostFromOption(k.value, host), k.ok) << ToUtf8(k.value);
    EXPECT_EQ(host, k.ok ? k.host : "unchanged") << ToUtf8(k.value);
  }
}

}  // namespace
