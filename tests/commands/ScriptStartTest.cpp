/*
 * Checks what a script finds once the command layer has started: its commands and library modules
 * as globals, object lookup and timing, HTTP through the curl module, and the state after
 * shutdown. The tests run short Lua chunks through a script scope built on a test world and
 * compare the text left in the Lua global out. For HTTP a small server answers from its own
 * thread, so nothing outside the machine is needed.
 */
#include "commands/framework/ScriptStart.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "commands/cmds/CommandTable.h"
#include "commands/framework/Command.h"
#include "database/TableIndex.h"
#include "lua/host/BuiltinGlobals.h"
#include "storage/Stopwatch.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/support/TestWorld.h"

namespace {

// The world is declared first because the script scope is built on its game and must be gone
// before it.
class ScriptStartTest : public ::testing::Test {
 protected:
  TTestWorld world;
  commands_test::TScriptScope scripts{&world.Game()};
};

TEST_F(ScriptStartTest, EveryCommandAndTheModulesAreGlobalsAndCountAsBuiltIn) {
  // The start must leave nothing behind on the Lua stack.
  EXPECT_EQ(lua_gettop(scripts.L()), 0);
  // getObject and getTime aren't among the command rows, so they are added by hand: 49 rows and
  // these two make the 51 counted below.
  std::string names = "getObject getTime";
  for (const TCommandRow& row : ScriptCommandRows()) names += std::string(" ") + row.name;
  EXPECT_EQ(ScriptCommandRows().size(), 49u);
  const std::string code =
      "out = 0 for name in ('" + names +
      "'):gmatch('%S+') do assert(type(_G[name]) == 'function', name) out = out + 1 end";
  EXPECT_EQ(scripts.Out(code), "51");
  EXPECT_EQ(scripts.Out("out = type(lfs) .. type(curl) .. type(rex_pcre2) .. type(lfs.currentdir)"),
            "tabletablenilfunction");
  for (const char16_t* name : {u"getObject", u"createEvent", u"startAction", u"curl", u"lfs"}) {
    EXPECT_TRUE(IsBuiltinGlobal(name));
  }
  // The regex type is registered though its library table was dropped.
  lua_getfield(scripts.L(), LUA_REGISTRYINDEX, "rex_pcre2_regex");
  EXPECT_TRUE(lua_istable(scripts.L(), -1));
  lua_pop(scripts.L(), 1);
}

TEST_F(ScriptStartTest, GetObjectAndGetTime) {
  EXPECT_EQ(scripts.Out("out = getObject('Game'):getName() == game:getName()"), "true");
  EXPECT_EQ(scripts.Out("out = getObject('(-1,-1)'):isEmpty()"), "true");
  EXPECT_EQ(scripts.Out("out = rawequal(getObject('Scenes[Street]'), Scenes.Street)"), "true");
  TLogCapture log(2);
  EXPECT_EQ(scripts.Out("out = getObject('Scenes[Nowhere]', false):isEmpty()"), "true");
  // Take empties the capture, so the two lookups are counted apart: none for the one with false,
  // one for the default.
  EXPECT_EQ(log.Take().size(), 0u);
  EXPECT_EQ(scripts.Out("out = getObject('Scenes[Nowhere]'):isEmpty()"), "true");
  EXPECT_EQ(log.Take().size(), 1u);

  EXPECT_EQ(scripts.Out("out = math.type(getTime())"), "integer");
  ASSERT_EQ(scripts.Run("getTime({flags=1, reset=true})"), "");
  SleepMs(50);
  // The first call reads the time since the reset and, through r=true, resets again. The second
  // therefore starts near zero and must be smaller, while the first has to cover the 50 ms of
  // sleep.
  ASSERT_EQ(scripts.Run("first = getTime({flags=1, r=true}) second = getTime()"), "");
  EXPECT_EQ(scripts.Out("out = first >= 50 and first < 5000"), "true");
  EXPECT_EQ(scripts.Out("out = second < first"), "true");
  // Options go in a table; a bare number is refused with a script error and a log line.
  EXPECT_EQ(scripts.Run("getTime(1)"), "test:1: Invalid syntax for command getTime");
  EXPECT_EQ(log.Count("Command has more arguments than defined in command syntax."), 1);
}

// A one-shot HTTP server on 127.0.0.1: answers every request with 200 and
// the body "hello from the loopback".
class TLoopbackServer {
 public:
  TLoopbackServer() {
    mSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname then tells which.
    address.sin_port = 0;
    bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length);
    mPort = ntohs(address.sin_port);
    listen(mSocket, 4);
    // Started after listen, so a client can connect as soon as the constructor returns.
    mThread = std::thread([this] { Serve(); });
  }
  ~TLoopbackServer() {
    // On Linux this ends an accept that is still waiting, so the join below returns even if no
    // client ever came.
    shutdown(mSocket, SHUT_RDWR);
    close(mSocket);
    mThread.join();
  }
  int Port() const { return mPort; }
  std::string Request() const { return mRequest; }

 private:
  void Serve() {
    const int client = accept(mSocket, nullptr, nullptr);
    if (client < 0) return;
    std::string request;
    char buffer[4096];
    // A request may arrive in pieces. The blank line ends its header, and a GET has no body to
    // wait for.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = recv(client, buffer, sizeof(buffer), 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<size_t>(got));
    }
    // Stored before the answer goes out, because the test asks for the request as soon as it has
    // the answer.
    mRequest = request;
    // Content-Length must match the body: "hello from the loopback" has 23 bytes.
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 23\r\nConnection: close\r\n\r\n"
        "hello from the loopback";
    send(client, answer.data(), answer.size(), 0);
    close(client);
  }

  int mSocket = -1;
  int mPort = 0;
  std::thread mThread;
  std::string mRequest;
};

TEST_F(ScriptStartTest, CurlGetsFromTheLoopbackAndNamesAClosedPort) {
  std::string port;
  std::string request;
  {
    TLoopbackServer server;
    // Port and request are copied out, since the server is destroyed at the end of this block to
    // close the port for the next check.
    port = std::to_string(server.Port());
    const std::string code =
        "local c = curl.new() "
        "assert(c:setopt(curl.OPT_URL, 'http://127.0.0.1:" + port + "/score')) "
        "assert(c:setopt(curl.OPT_HTTPHEADER, {'X-Game: demo'})) "
        "local body, message = c:perform() "
        "out = tostring(body) .. ' ' .. c:getinfo(curl.INFO_RESPONSE_CODE) .. ' ' .. "
        "  tostring(c:getinfo(curl.INFO_CONTENT_TYPE)) "
        "c:close() assert(select(2, c:perform()) == 'curl handle is closed')";
    EXPECT_EQ(scripts.Out(code), "hello from the loopback 200 text/plain");
    request = server.Request();
  }
  EXPECT_EQ(request.rfind("GET /score HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("X-Game: demo"), std::string::npos) << request;
  // The server is gone: the port is closed now.
  const std::string closed =
      "local c = curl.new() c:setopt(curl.OPT_URL, 'http://127.0.0.1:" + port + "/') "
      "local body, message = c:perform() out = tostring(body) .. ' | ' .. message";
  const std::string answer = scripts.Out(closed);
  EXPECT_EQ(answer.rfind("nil | ", 0), 0u) << answer;
  // Leaves out the first letter so that both "Connect" and "connect" match.
  EXPECT_NE(answer.find("onnect"), std::string::npos) << answer;
  // Only http and https are spoken.
  const std::string file = scripts.Out(
      "local c = curl.new() c:setopt(curl.OPT_URL, 'file:///etc/passwd') "
      "local body, message = c:perform() out = tostring(body) .. ' | ' .. message");
  EXPECT_EQ(file.rfind("nil | ", 0), 0u) << file;
}

TEST_F(ScriptStartTest, ShutdownReleasesTheCommandLayer) {
  // Shows that history and syntax exist beforehand; otherwise the null checks after the shutdown
  // would prove nothing.
  ASSERT_NE(CommandHistory(), nullptr);
  ASSERT_NE(FindCommandSyntax("getTime"), nullptr);
  // Gives the shared result a value, so that finding it empty later means the shutdown cleared it.
  CommandResult().SetInt(3);
  ShutdownScriptCommands();
  EXPECT_EQ(CommandHistory(), nullptr);
  EXPECT_EQ(FindCommandSyntax("getTime"), nullptr);
  EXPECT_EQ(CommandResult().GetType(), TArgVariant::kEmpty);
  EXPECT_EQ(GetLuaState(), nullptr);
}

}  // namespace
