/*
 * Tests files that are read over the debugger link instead of the disk, against a small tool
 * running on its own thread in the same process. A test sets a handler that turns each request
 * into replies, calls the file functions, then checks both the results and the requests the tool
 * recorded. Frames carry a four-character type, a little-endian length and a payload of fields
 * ended by semicolons. The link, the network option, the time-out and the existence cache are
 * process-wide, so the fixture sets them up and puts them back around every test.
 */
#include "foundation/NetworkFile.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/AppOptions.h"
#include "foundation/DebuggerLink.h"
#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "foundation/PathText.h"
#include "tests/foundation/FileTestSupport.h"

namespace {

// Waits for replies that normally come at once: generous, so that a loaded
// machine running tests in parallel under the sanitizers cannot fail them.
constexpr int kReplyWaitMs = 30000;

// One message in either direction. The type must be four characters long; the payload's length is
// not stored but worked out when the frame is encoded.
struct TFrame {
  std::string type;
  std::string payload;
};

// Writes type, length with the low byte first, then payload: "READ" with 3 bytes gives READ 03 00
// 00 00 and those bytes. A type shorter than four characters would shift the length field.
std::string EncodeFrame(const TFrame& frame) {
  std::string bytes = frame.type.substr(0, 4);
  const uint32_t n = static_cast<uint32_t>(frame.payload.size());
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((n >> shift) & 0xFF));
  return bytes + frame.payload;
}

// The development tool's side of the link, on 127.0.0.1: it parses the
// player's frames, records every request (log lines aside) and answers with
// what the test's handler returns. Everything it does is bounded in time.
class TFakeTool {
 public:
  using Handler = std::function<std::vector<TFrame>(const TFrame&)>;

  // Port 0 lets the system choose a free port, so tests running in parallel do not collide. On
  // failure the constructor returns with mPort still 0 and no thread, which SetUp checks first.
  TFakeTool() {
    mListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (mListen < 0 || ::bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(mListen, 1) != 0) {
      return;
    }
    // Reads back the port that the system chose. The thread starts last, when the listening socket
    // is ready for Run.
    socklen_t length = sizeof address;
    ::getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &length);
    mPort = ntohs(address.sin_port);
    mThread = std::thread([this] { Run(); });
  }
  // Stop, join, then close. Run polls these descriptors until it ends, so closing one earlier
  // could leave it polling a number that was given to something else. Its polls last 20 ms at
  // most, so it soon sees the flag.
  ~TFakeTool() {
    mStop = true;
    if (mThread.joinable()) mThread.join();
    if (mClient >= 0) ::close(mClient);
    if (mListen >= 0) ::close(mListen);
  }

  int Port() const { return mPort; }
  // Run calls the handler with the same mutex held, so a swap waits until a running call ends. For
  // that reason a handler must not call back into the locking methods of this class.
  void SetHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(mMutex);
    mHandler = std::move(handler);
  }
  // Returns a copy, so the caller can walk through it while the tool's thread goes on recording.
  std::vector<TFrame> Requests() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests;
  }
  size_t CountOf(const std::string& type) {
    size_t n = 0;
    for (const TFrame& frame : Requests()) n += frame.type == type;
    return n;
  }
  // Waits (bounded) until `count` requests of the type arrived.
  bool WaitFor(const std::string& type, size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (CountOf(type) >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  void ClearRequests() {
    std::lock_guard<std::mutex> lock(mMutex);
    mRequests.clear();
  }

 private:
  // Serves a single client for the tool's lifetime: accept, collect bytes, cut them into frames,
  // record, answer. It ends on the stop flag, the deadline, or when the client goes away.
  void Run() {
    // A last stop for a test that hangs, below the test runner's own limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    std::string buffer;
    while (!mStop && std::chrono::steady_clock::now() < deadline) {
      if (mClient < 0) {
        pollfd p{mListen, POLLIN, 0};
        // If the accept fails, mClient stays negative and the next round tries again.
        if (::poll(&p, 1, 20) == 1) mClient = ::accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
        continue;
      }
      pollfd p{mClient, POLLIN, 0};
      if (::poll(&p, 1, 20) != 1) continue;
      char chunk[4096];
      const ssize_t got = ::recv(mClient, chunk, sizeof chunk, 0);
      // Zero means that the player closed the connection, a negative value an error.
      if (got <= 0) break;
      buffer.append(chunk, static_cast<size_t>(got));
      // TCP keeps no message borders: one receive may bring half a frame or several, so complete
      // frames are taken off the front and the rest waits for more bytes.
      while (buffer.size() >= 8) {
        const auto* b = reinterpret_cast<const unsigned char*>(buffer.data());
        // The top byte is cast before its shift, as a value of 0x80 or more would not fit a signed
        // int when moved up by 24.
        const uint32_t n = b[4] | (b[5] << 8) | (b[6] << 16) | (static_cast<uint32_t>(b[7]) << 24);
        // The loop guarantees at least 8 bytes, so the subtraction cannot wrap.
        if (buffer.size() - 8 < n) break;
        TFrame frame{buffer.substr(0, 4), buffer.substr(8, n)};
        buffer.erase(0, 8 + n);
        // Log lines travel over the same link at moments no test controls; recorded, they would
        // upset the request counts.
        if (frame.type == "LOGM") continue;
        std::vector<TFrame> replies;
        {
          std::lock_guard<std::mutex> lock(mMutex);
          // Recorded before any reply is sent, so a request that got its answer is already in the
          // list when the test looks.
          mRequests.push_back(frame);
          if (mHandler) replies = mHandler(frame);
        }
        // Sent after the lock is released, so a slow send does not hold up a test that reads the
        // requests.
        for (const TFrame& reply : replies) {
          // MSG_NOSIGNAL turns a send to a closed peer into an error return; without it SIGPIPE
          // would end the whole test process.
          const std::string bytes = EncodeFrame(reply);
          ::send(mClient, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }
      }
    }
  }

  int mListen = -1;
  // Set by the tool's thread and used by the destructor only after the join, so it needs no lock.
  int mClient = -1;
  int mPort = 0;
  std::atomic<bool> mStop{false};
  std::thread mThread;
  // Guards mHandler and mRequests, which the test and the tool's thread both use.
  std::mutex mMutex;
  Handler mHandler;
  std::vector<TFrame> mRequests;
};

// Connects the process-wide link to a fresh fake tool with the network
// option on, and undoes all of it afterwards.
class NetworkFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(mTool.Port(), 0);
    gDebuggerLink.SetLostHandler([](DebuggerLink&) {});
    ASSERT_TRUE(gDebuggerLink.Connect("127.0.0.1", mTool.Port()));
    SetNetworkFileOption(true);
    // Answers about existence are kept per path, and one left by an earlier test would replace a
    // request this test expects.
    ClearRemoteExistenceCache();
    SetNetworkFileTimeout(kReplyWaitMs);
  }
  // Runs before mTool is destroyed, so the link is closed while the tool still listens on its end.
  void TearDown() override {
    SetNetworkFileOption(false);
    gDebuggerLink.Disconnect();
    ClearRemoteExistenceCache();
    SetNetworkFileTimeout(kDefaultNetworkFileTimeoutMs);
  }

  // Answers "OPEN" of `path` with `reply`, "READ" from `content` at the
  // requested position (ignoring the count when `overlong`), "EXIS" with
  // "1" for the paths in `existing`.
  void ServeFile(const std::string& path, const std::string& openReply, const std::string& content,
                 bool overlong = false) {
    // Captures by copy, because the handler runs later on the tool's thread, when the arguments of
    // this call are gone.
    mTool.SetHandler([=](const TFrame& frame) -> std::vector<TFrame> {
      if (frame.type == "OPEN") {
        // The request names the path with its byte count in front, as in "10;data\a.txt;". Any
        // other path gets an empty reply, which stands for a missing file.
        const std::string expected = std::to_string(path.size()) + ";" + path + ";";
        return {{"OPEN", frame.payload == expected ? openReply : std::string()}};
      }
      if (frame.type == "READ") {
        long id = 0, position = 0, count = 0;
        std::sscanf(frame.payload.c_str(), "%ld;%ld;%ld;", &id, &position, &count);
        // At the end of the content the reply is empty. The test also keeps substr from throwing
        // for a position beyond the end.
        if (position >= static_cast<long>(content.size())) return {{"READ", ""}};
        return {{"READ", content.substr(position, overlong ? std::string::npos : count)}};
      }
      // A path exists here when its request contains "yes"; the content and path given to
      // ServeFile play no part.
      if (frame.type == "EXIS") return {{"EXIS", frame.payload.find("yes") != std::string::npos ? "1" : ""}};
      return {};
    });
  }

  TFakeTool mTool;
};

TEST_F(NetworkFile, OpenWithContentServesReadsLocally) {
  // The reply holds an id, the length and the content itself: 7, 10 and ten digits.
  ServeFile("data\\a.txt", "7;10;0123456789", "");
  wxFile file;
  ASSERT_TRUE(file.OpenForRead(u"data\\a.txt"));
  EXPECT_TRUE(file.IsRemote());
  EXPECT_TRUE(file.IsOpened());
  EXPECT_EQ(file.Length(), 10);
  char buffer[16] = {};
  EXPECT_EQ(file.Read(buffer, 4), 4u);
  EXPECT_EQ(file.Read(buffer + 4, 4), 4u);
  // 8 of the 10 bytes are gone, so a request for 4 gets the last 2.
  EXPECT_EQ(file.Read(buffer + 8, 4), 2u);
  EXPECT_EQ(file.Read(buffer, 4), 0u);
  EXPECT_TRUE(file.Eof());
  EXPECT_EQ(std::string(buffer + 4, 6), "456789");
  // Counted back from the end: 10 - 4 = 6, where "6789" starts.
  EXPECT_TRUE(file.Seek(-4, ESeekOrigin::End));
  EXPECT_EQ(file.Tell(), 6);
  EXPECT_EQ(file.Read(buffer, 8), 4u);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  // The target lies before the start, 10 - 20. The seek reports success all the same, and the read
  // after it delivers nothing.
  EXPECT_TRUE(file.Seek(-20, ESeekOrigin::Current));
  EXPECT_EQ(file.Read(buffer, 4), 0u);

  // Writing is never remote.
  EXPECT_EQ(file.Write("x", 1), 0u);
  EXPECT_EQ(file.WriteLine(u"x"), 0u);
  EXPECT_EQ(file.WriteText(u"x"), 0u);
  file.Close();
  EXPECT_FALSE(file.IsOpened());
  // A close gets no reply, so nothing else shows that the tool has received it; the list is read
  // only after this wait.
  ASSERT_TRUE(mTool.WaitFor("CLOS", 1));

  std::vector<TFrame> requests = mTool.Requests();
  // Just the open and the close: all the reads were served from the content that came with the
  // open.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].type, "OPEN");
  EXPECT_EQ(requests[0].payload, "10;data\\a.txt;");
  EXPECT_EQ(requests[1].type, "CLOS");
  // The id from the open reply tells the tool which file is closed.
  EXPECT_EQ(requests[1].payload, "7");
}

TEST_F(NetworkFile, OpenWithoutContentReadsByRequest) {
  // The same reply with nothing after the length: the content has to be fetched by READ.
  ServeFile("big.bin", "7;10;", "ABCDEFGHIJ", /*overlong=*/true);
  wxFile file;
  ASSERT_TRUE(file.OpenForRead(u"big.bin"));
  char buffer[16] = {};
  // The tool answers with more than was asked for: only the count is taken.
  EXPECT_EQ(file.Read(buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "ABCD");
  EXPECT_EQ(file.Read(buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "EFG");
  // 7 bytes are read, so 3 of the 8 wanted remain.
  EXPECT_EQ(file.Read(buffer, 8), 3u);
  EXPECT_EQ(file.Read(buffer, 8), 0u);
  EXPECT_EQ(file.Tell(), 10);

  std::vector<std::string> reads;
  for (const TFrame& frame : mTool.Requests()) {
    if (frame.type == "READ") reads.push_back(frame.payload);
  }
  // Each request holds id, position and count. The position advances by what was delivered, 0, 4,
  // 7, 10, and the count is sent as asked, even at the end of the file.
  EXPECT_EQ(reads, (std::vector<std::string>{"7;0;4;", "7;4;3;", "7;7;8;", "7;10;8;"}));
}

TEST_F(NetworkFile, ReadFileToStringAndMissingFiles) {
  ServeFile("s.lua", "3;5;hello", "");
  EXPECT_EQ(ReadFileToString("s.lua"), "hello");
  wxFile file;
  // The handler knows only s.lua, so this open gets the empty reply and fails.
  EXPECT_FALSE(file.OpenForRead(u"other.lua"));
  EXPECT_FALSE(file.IsOpened());
}

TEST_F(NetworkFile, ExistenceIsAskedOncePerPath) {
  ServeFile("", "", "");
  EXPECT_TRUE(FileExists(u"yes\\a.png"));
  EXPECT_TRUE(FileExists(u"yes\\a.png"));
  EXPECT_FALSE(FileExists(u"no\\b.png"));
  EXPECT_FALSE(FileExists(u"no\\b.png"));
  // Four calls but two requests: a "no" is remembered as well as a "yes".
  EXPECT_EQ(mTool.CountOf("EXIS"), 2u);
  const std::vector<TFrame> requests = mTool.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].payload, "9;yes\\a.png;");

  // Rooted paths are tested on the disk.
  TTestTempDir dir;
  WriteBytes(dir / "yes.txt", "");
  EXPECT_TRUE(FileExists(dir.Wide("yes.txt")));
  // The tool would have answered "1" to this path because of its "yes", so false shows that it was
  // not asked.
  EXPECT_FALSE(FileExists(u"C:\\yes\\x"));
  EXPECT_EQ(mTool.CountOf("EXIS"), 2u);

  // The option is not consulted for existence.
  SetNetworkFileOption(false);
  EXPECT_TRUE(FileExists(u"yes\\other.png"));
  EXPECT_EQ(mTool.CountOf("EXIS"), 3u);
}

TEST_F(NetworkFile, MessagesOfOtherTypesDuringAWaitAreDropped) {
  mTool.SetHandler([](const TFrame& frame) -> std::vector<TFrame> {
    if (frame.type != "OPEN") return {};
    // The wait for OPEN has to pass over two unrelated frames and still find its answer behind
    // them.
    return {{"BRKP", "main.lua;12;"}, {"CONS", ""}, {"OPEN", "9;3;abc"}};
  });
  wxFile file;
  ASSERT_TRUE(file.OpenForRead(u"x.txt"));
  char buffer[4] = {};
  EXPECT_EQ(file.Read(buffer, 4), 3u);
  EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST_F(NetworkFile, WritesAndRootedPathsUseTheLocalDisk) {
  ServeFile("", "", "");
  TTestTempDir dir;
  WriteBytes(dir / "local.txt", "disk");
  // Relative paths now lead into the temporary folder, so the files written below land there.
  TCurrentDirScope cwd(dir.Path());
  {
    wxFile out;
    // No folder "save" exists, and the open succeeds only if "save\.." is folded away before the
    // disk is reached.
    ASSERT_TRUE(out.OpenWithMode(u"save\\..\\new.txt", u"wb"));
    EXPECT_FALSE(out.IsRemote());
    EXPECT_EQ(out.Write("abc", 3), 3u);
    wxFile append;
    ASSERT_TRUE(append.OpenWithMode(u"log.txt", u"a"));
    EXPECT_FALSE(append.IsRemote());
  }
  // Both files of the block are destroyed by now, so what was written can be read back.
  EXPECT_EQ(ReadBytes(dir / "new.txt"), "abc");
  {
    wxFile rooted;
    ASSERT_TRUE(rooted.OpenForRead(dir.Wide("local.txt")));
    EXPECT_FALSE(rooted.IsRemote());
    // The engine's form of the same path begins with a single "\\": the root.
    std::u16string engine = dir.Wide("local.txt");
    NormalizePath(engine);
    // Makes sure that the path really has the form under test: one leading backslash, not two.
    ASSERT_TRUE(engine.size() > 2 && engine[0] == u'\\' && engine[1] != u'\\');
    wxFile backslashed;
    ASSERT_TRUE(backslashed.OpenForRead(engine));
    EXPECT_FALSE(backslashed.IsRemote());
  }
  // With the option off a relative path is read from the disk too.
  SetNetworkFileOption(false);
  {
    wxFile relative;
    ASSERT_TRUE(relative.OpenForRead(u"local.txt"));
    EXPECT_FALSE(relative.IsRemote());
  }
  // Covers the whole test: none of the opens above went to the tool.
  EXPECT_EQ(mTool.CountOf("OPEN"), 0u);
}

TEST_F(NetworkFile, ShortOrMalformedRepliesAreHandled) {
  mTool.SetHandler([](const TFrame& frame) -> std::vector<TFrame> {
    if (frame.type != "OPEN") return {};
    // Announces 10 bytes but brings 3. The length must follow what arrived, so reading ends
    // cleanly at 3.
    if (frame.payload.find("short") != std::string::npos) return {{"OPEN", "4;10;abc"}};
    // No id and no length can be read from this, so the open must fail and leave the file closed.
    return {{"OPEN", "garbage"}};
  });
  wxFile file;
  ASSERT_TRUE(file.OpenForRead(u"short.txt"));
  EXPECT_EQ(file.Length(), 3);
  char buffer[16] = {};
  EXPECT_EQ(file.Read(buffer, 16), 3u);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_TRUE(file.Eof());

  wxFile bad;
  EXPECT_FALSE(bad.OpenForRead(u"bad.txt"));
  EXPECT_FALSE(bad.IsOpened());
}

TEST_F(NetworkFile, AWaitWithoutReplyEndsAfterTheTimeout) {
  mTool.SetHandler([](const TFrame&) -> std::vector<TFrame> { return {}; });
  // Two waits run into this limit, the open and the existence test, so the silent part takes about
  // 300 ms.
  SetNetworkFileTimeout(150);
  TErrorLogCapture log;
  const auto start = std::chrono::steady_clock::now();
  wxFile file;
  EXPECT_FALSE(file.OpenForRead(u"slow.txt"));
  EXPECT_FALSE(FileExists(u"slow.txt"));
  const auto waited = std::chrono::steady_clock::now() - start;
  // The bound only tells an ended wait from a hung one, with room for a
  // loaded machine.
  EXPECT_LT(waited, std::chrono::milliseconds(kReplyWaitMs));
  EXPECT_TRUE(log.Contains("no reply")) << log.All();

  // A time-out is not remembered as an answer. The answer must not have to
  // beat the short time-out on a loaded machine.
  SetNetworkFileTimeout(kReplyWaitMs);
  mTool.SetHandler([](const TFrame& frame) -> std::vector<TFrame> {
    if (frame.type == "EXIS") return {{"EXIS", "1"}};
    return {};
  });
  // The same path as in the failed question above: true is possible only if the tool is asked
  // again.
  EXPECT_TRUE(FileExists(u"slow.txt"));
}

}  // namespace
