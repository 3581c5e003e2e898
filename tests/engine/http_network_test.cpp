// The HTTP facility against a bad network: servers nobody here wrote (Python's
// standard library, tests/peers/bad_network.py) that stall, fall silent, redirect
// out of TLS or to another host, and cut answers short; a name lookup that hangs.
// Certificates are made by the test; verification stays on.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GamingApi/BackendRecords.h"
#include "Utils/HttpClientUtility.h"
#include "engine/engine.h"
#include "engine/http.h"
#include "engine/settings.h"
#include "tests/peers/backend_peer.h"
#include "tests/peers/bad_network_peer.h"
#include "tests/support/runner.h"
#include "tests/support/stalling_resolver.h"

using engine::HttpRequest;
using engine::HttpResult;
using nlohmann::json;
using peers::BadNetworkPeer;
using testing_support::StallingResolver;

namespace {

struct Host : engine::Component {};

class BadNetworkTest : public testing_support::EngineFixture {
 protected:
  static void SetUpTestSuite() { peer_ = std::make_unique<BadNetworkPeer>(); }
  static void TearDownTestSuite() { peer_.reset(); }

  void SetUp() override {
    peer().connect(eng());
    peer().clear();
  }

  static BadNetworkPeer& peer() { return *peer_; }
  engine::Http& http() { return engine::Http::of(eng()); }
  static std::string url(const std::string& path) { return BadNetworkPeer::url(path); }

  static std::shared_ptr<HttpRequest> get(const std::string& u) {
    return std::make_shared<HttpRequest>("GET", u);
  }
  bool pumpUntilDone(const std::vector<std::shared_ptr<HttpRequest>>& requests,
                     double seconds = 60) {
    return peers::pumpUntil(
        eng(),
        [&] {
          for (auto& r : requests)
            if (!r->isDone()) return false;
          return true;
        },
        seconds);
  }
  std::shared_ptr<HttpRequest> sendAndWait(std::shared_ptr<HttpRequest> req) {
    req->send();
    EXPECT_TRUE(pumpUntilDone({req}));
    return req;
  }
  // The requests the peer's servers received, oldest first.
  static json received() { return peer().seen()["requests"]; }
  static int accepted() { return peer().seen()["accepted"]["https"]; }

 private:
  static std::unique_ptr<BadNetworkPeer> peer_;
};

std::unique_ptr<BadNetworkPeer> BadNetworkTest::peer_;

std::size_t openDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Lets the hanging lookups end and waits until they have.
void releaseLookups() {
  StallingResolver::release();
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (StallingResolver::returned() < StallingResolver::started() &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// ---- limits on a server that stops answering ----

TEST_F(BadNetworkTest, AServerThatStopsAnsweringEndsAsAConnectionErrorWhileASlowOneSucceeds) {
  http().setStallTimeout(std::chrono::seconds(2));
  http().mapHost("silent.bad-network.test", 443, "127.0.0.1", peer().silentPort());
  http().mapHost("full.bad-network.test", 443, "127.0.0.1", peer().fullPort());
  // A short connect limit where no connection can come; a generous one where it
  // must, so that a slow handshake on a busy machine is not taken for the fault.
  const auto never = std::chrono::seconds(1), generous = std::chrono::seconds(60);
  struct Case {
    const char* name;
    std::string url;
    std::chrono::seconds connectLimit;
    HttpResult result;
    const char* text;
  } cases[] = {
      {"accepts TCP, never speaks TLS", "https://silent.bad-network.test/", never,
       HttpResult::ConnectionError, "no connection within the connect limit"},
      {"never completes the connection", "https://full.bad-network.test/", never,
       HttpResult::ConnectionError, "no connection within the connect limit"},
      {"takes the request, never answers", url("/silence"), generous, HttpResult::ConnectionError,
       "the server stopped answering"},
      {"sends the headers, then stalls", url("/headers-then-stall"), generous,
       HttpResult::ConnectionError, "the server stopped answering"},
      // Twelve bytes, one every quarter second: slow, but never still for the limit.
      {"slow but moving", url("/slow?bytes=12&gap=0.25"), generous, HttpResult::Success, ""},
  };
  // All at once: each waits out its limit in parallel with the others.
  std::vector<std::shared_ptr<HttpRequest>> requests;
  for (auto& c : cases) {
    http().setConnectTimeout(c.connectLimit);
    requests.push_back(get(c.url));
    requests.back()->send();
  }
  ASSERT_TRUE(pumpUntilDone(requests));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    auto& r = *requests[i];
    EXPECT_EQ(r.result(), cases[i].result) << engine::toString(r.result()) << " " << r.errorText();
    EXPECT_NE(r.errorText().find(cases[i].text), std::string::npos) << r.errorText();
  }
  EXPECT_EQ(requests.back()->text(), std::string(12, 's'));
  EXPECT_EQ(http().inFlight(), 0u);
}

TEST_F(BadNetworkTest, TheLimitsComeFromTheSettingsFile) {
  engine::Settings::loadText(json{{"http",
                                   {{"caFile", peer().caFile()},
                                    {"connectTimeoutSeconds", 1},
                                    {"stallTimeoutSeconds", 1},
                                    {"maxConnectionsPerHost", 2},
                                    {"maxConnections", 4}}}}
                                 .dump());
  http().applySettings();
  peer().connect(eng());  // the settings replaced the host map
  auto stalled = sendAndWait(get(url("/silence")));
  EXPECT_EQ(stalled->result(), HttpResult::ConnectionError) << stalled->errorText();
  engine::Settings::reset();
}

TEST_F(BadNetworkTest, DroppingTheOperationOrTheOwnerAbortsTheRequest) {
  using U = HttpClientUtility;
  auto& owner = eng().createObject("owner").addComponent<Host>();
  bool called = false;
  struct Case {
    const char* name;
    std::function<std::function<void()>()> start;  // starts one, returns how to drop it
  } cases[] = {
      {"asynchronous operation",
       [&] {
         auto op = std::make_shared<U::Result<GamingAPI::GameInfo>>(
             U::Get<GamingAPI::GameInfo>(url("/silence")));
         return [op] { op->reset(); };
       }},
      {"form operation yielding the request",
       [&] {
         auto op = std::make_shared<std::shared_ptr<engine::Operation<U::Request>>>(
             U::PostForms(url("/silence"), {{"a", "b"}}));
         return [op] { op->reset(); };
       }},
      {"timed sequence whose owner goes",
       [&] {
         owner.startSequence(U::GetRequest(url("/silence"), [&](HttpRequest&) { called = true; }));
         return [&] { eng().destroy(owner.gameObject()); };
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    peer().clear();
    auto drop = c.start();
    ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return received().size() == 1; }));
    EXPECT_EQ(http().inFlight(), 1u);
    drop();
    frames(2);
    EXPECT_EQ(http().inFlight(), 0u);
  }
  EXPECT_FALSE(called);
}

// ---- a name lookup that hangs ----

TEST_F(BadNetworkTest, DroppingARequestDuringASlowNameLookupDoesNotWaitForIt) {
  const std::string slow = std::string("https://") + StallingResolver::kName + "/";
  // Each case sends on an engine of its own and drops the request one way; the
  // lookup must still be hanging once the drop has returned.
  struct Case {
    const char* name;
    std::function<void(engine::Engine&)> sendAndDrop;
  } cases[] = {
      {"the request is let go",
       [&](engine::Engine& e) {
         auto req = get(slow);
         req->send();
         ASSERT_TRUE(peers::pumpUntil(e, [] { return StallingResolver::started() > StallingResolver::returned(); }));
         req.reset();
       }},
      {"its owner is destroyed",
       [&](engine::Engine& e) {
         auto& owner = e.createObject("owner").addComponent<Host>();
         owner.startSequence(HttpClientUtility::GetRequest(slow, [](HttpRequest&) {}));
         ASSERT_TRUE(peers::pumpUntil(e, [] { return StallingResolver::started() > StallingResolver::returned(); }));
         e.destroy(owner.gameObject());
         e.step(1.0 / 60);
         EXPECT_EQ(engine::Http::of(e).inFlight(), 0u);
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    StallingResolver::hold();
    const int returned = StallingResolver::returned();
    {
      engine::Engine own;
      c.sendAndDrop(own);
      EXPECT_EQ(StallingResolver::returned(), returned);
    }
    // The engine's teardown doesn't wait either.
    EXPECT_EQ(StallingResolver::returned(), returned);
    releaseLookups();
  }
  // And the engine ending with the request in flight.
  StallingResolver::hold();
  const int returned = StallingResolver::returned();
  std::shared_ptr<HttpRequest> req;
  {
    engine::Engine own;
    req = get(slow);
    req->send();
    ASSERT_TRUE(peers::pumpUntil(own, [] { return StallingResolver::started() > StallingResolver::returned(); }));
  }
  EXPECT_EQ(StallingResolver::returned(), returned);
  req.reset();
  releaseLookups();
}

TEST_F(BadNetworkTest, ANameUnderInvalidFailsAtOnceWithoutALookupUnlessAMappingSendsItSomewhere) {
  // Such a name never resolves: the request ends in the next frame as curl would
  // end it, and no name server is asked.
  for (const char* host : {"nowhere.rinkshot.invalid", "Nowhere.Rinkshot.INVALID.", "invalid"}) {
    SCOPED_TRACE(host);
    auto req = get(std::string("https://") + host + "/x");
    req->send();
    EXPECT_EQ(http().inFlight(), 1u);
    frames(1);
    ASSERT_TRUE(req->isDone());
    EXPECT_EQ(req->result(), HttpResult::ConnectionError);
    std::string lower = host;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(req->errorText(), "Could not resolve host: " + lower);
    EXPECT_EQ(http().inFlight(), 0u);
    EXPECT_EQ(StallingResolver::lookupsOf(host), 0);
  }
  // Mapped to a server, it is reached like any other name.
  http().mapHost("mapped.rinkshot.invalid", 80, "127.0.0.1", peer().httpPort());
  auto mapped = sendAndWait(get("http://mapped.rinkshot.invalid/ok"));
  EXPECT_EQ(mapped->result(), HttpResult::Success) << mapped->errorText();
  EXPECT_EQ(mapped->text(), "ok");
  // The mapping is for port 80 only.
  auto other = sendAndWait(get("https://mapped.rinkshot.invalid/ok"));
  EXPECT_EQ(other->errorText(), "Could not resolve host: mapped.rinkshot.invalid");

  // A completion that sends again to such a name waits for the next frame, as it
  // would for a lookup.
  std::vector<std::shared_ptr<HttpRequest>> sent;
  std::function<void()> again = [&] {
    if (sent.size() > 50) return;
    sent.push_back(get("https://again.rinkshot.invalid/"));
    sent.back()->onCompleted([&] { again(); });
    sent.back()->send();
  };
  again();
  frames(3);
  EXPECT_EQ(sent.size(), 4u);
}

// ---- redirects ----

TEST_F(BadNetworkTest, AnHttpsRequestFollowsOnlyHttpsRedirectsAndKeepsItsHeadersToItsHost) {
  const std::string plain = "http://127.0.0.1:" + std::to_string(peer().httpPort());
  const std::string other = BadNetworkPeer::url("/ok", BadNetworkPeer::kOtherHost);
  auto redirect = [&](const std::string& to, int code) {
    return url("/redirect?code=" + std::to_string(code) + "&to=" + to);
  };
  struct Case {
    const char* name;
    std::string method;
    std::string url;
    HttpResult result;
    bool headersArrive;  // at the redirect's target
  } cases[] = {
      {"302 to plain HTTP", "GET", redirect(plain + "/ok", 302), HttpResult::ConnectionError, false},
      {"307 POST to plain HTTP", "POST", redirect(plain + "/ok", 307), HttpResult::ConnectionError,
       false},
      {"301 to the same host", "GET", redirect("/ok", 301), HttpResult::Success, true},
      {"307 POST to the same host", "POST", redirect("/ok", 307), HttpResult::Success, true},
      {"302 to another host", "GET", redirect(other, 302), HttpResult::Success, false},
      {"308 POST to another host", "POST", redirect(other, 308), HttpResult::Success, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    peer().clear();
    auto req = std::make_shared<HttpRequest>(c.method, c.url);
    req->setRequestHeader("Content-Type", "application/x-www-form-urlencoded");
    req->setRequestHeader("key", "game-key");
    req->setRequestHeader("Authorization", "Bearer secret");
    if (c.method == "POST") req->setBody("username=u&password=p");
    sendAndWait(req);
    EXPECT_EQ(req->result(), c.result) << req->errorText();
    auto seen = received();
    for (auto& r : seen) EXPECT_EQ(r["scheme"], "https") << r.dump();  // nothing in the clear
    if (c.result != HttpResult::Success) {
      EXPECT_NE(req->errorText().find("refused a redirect from HTTPS to plain HTTP"),
                std::string::npos)
          << req->errorText();
      EXPECT_EQ(seen.size(), 1u);
      continue;
    }
    EXPECT_EQ(req->text(), "ok");
    ASSERT_EQ(seen.size(), 2u);
    const auto& target = seen[1];
    EXPECT_EQ(target["path"], "/ok");
    EXPECT_EQ(target["headers"].contains("key"), c.headersArrive);
    EXPECT_EQ(target["headers"].contains("authorization"), c.headersArrive);
    // 307 and 308 keep the method and the body.
    EXPECT_EQ(target["method"], c.method);
    if (c.method == "POST") {
      EXPECT_EQ(target["body"], "username=u&password=p");
    }
  }

  // A plain HTTP request may still be redirected to HTTPS.
  http().mapHost("plain.bad-network.test", 80, "127.0.0.1", peer().httpPort());
  peer().clear();
  auto up = sendAndWait(
      get("http://plain.bad-network.test/redirect?to=" + BadNetworkPeer::url("/ok")));
  EXPECT_EQ(up->result(), HttpResult::Success) << up->errorText();
  EXPECT_EQ(up->text(), "ok");
}

TEST_F(BadNetworkTest, A303OrAPostAnswered302IsFollowedAsAGet) {
  for (int code : {302, 303}) {
    SCOPED_TRACE(code);
    peer().clear();
    auto req = std::make_shared<HttpRequest>(
        "POST", url("/redirect?code=" + std::to_string(code) + "&to=/ok"));
    req->setBody("a=b");
    sendAndWait(req);
    EXPECT_EQ(req->result(), HttpResult::Success) << req->errorText();
    auto seen = received();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1]["method"], "GET");
    EXPECT_EQ(seen[1]["body"], "");
  }
}

// ---- requests refused before they are sent ----

TEST_F(BadNetworkTest, HeadersThatWouldInjectAnotherAreRefusedBeforeSending) {
  struct Case {
    const char* name;
    std::string header, value;
  } cases[] = {
      {"LF in a value", "device_id", "d-1\nX-Injected: 1"},
      {"CR LF in a value", "key", "k\r\nX-Injected: 1"},
      {"CR alone", "key", "k\rX"},
      {"NUL in a value", "key", std::string("k\0x", 3)},
      {"colon in a name", "X-A: b", "c"},
      {"space in a name", "X A", "c"},
      {"line break in a name", "X\r\nY", "c"},
      {"empty name", "", "c"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest req("GET", url("/ok"));
    EXPECT_THROW(req.setRequestHeader(c.header, c.value), std::invalid_argument);
    EXPECT_TRUE(req.requestHeaders().empty());

    // Through the helper the operation fails with that error; nothing is thrown at
    // the caller and nothing is sent.
    auto op = HttpClientUtility::Get<GamingAPI::GameInfo>(url("/ok"), {{c.header, c.value}});
    ASSERT_TRUE(op->isDone());
    EXPECT_THROW(op->result(), std::invalid_argument);
  }
  // Tabs and other text are fine.
  HttpRequest fine("GET", url("/ok"));
  EXPECT_NO_THROW(fine.setRequestHeader("X-Fine_1", "a\tb ü"));

  // A timed sequence ends with the error and never calls back.
  auto& owner = eng().createObject("owner").addComponent<Host>();
  bool called = false;
  auto seq = owner.startSequence(HttpClientUtility::GetCallbackWithHeaders(
      url("/ok"), {{"key", "k\r\nX-Injected: 1"}}, [&](HttpRequest&) { called = true; }));
  ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return !seq.isRunning(); }));
  EXPECT_FALSE(called);
  EXPECT_TRUE(logged("the value holds CR, LF or NUL"));
  EXPECT_EQ(received().size(), 0u);
}

TEST_F(BadNetworkTest, ARecordThatIsNotUtf8FailsTheOperationWithTheJsonError) {
  using U = HttpClientUtility;
  using G = GamingAPI::GameInfo;
  GamingAPI::ResourceBucketData data;
  data.event_type = std::string("coins\xff\xfe");
  struct Case {
    const char* name;
    std::function<U::Result<G>()> start;
  } cases[] = {
      {"Post with data", [&] { return U::Post<G>(url("/ok"), data); }},
      {"Post with headers and data", [&] { return U::Post<G>(url("/ok"), {{"key", "k"}}, data); }},
      {"Put", [&] { return U::Put<G>(url("/ok"), std::optional(data)); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    U::Result<G> op;
    ASSERT_NO_THROW(op = c.start());
    ASSERT_TRUE(op->isDone());
    EXPECT_THROW(op->result(), rinkshot::JsonError);
  }
  // The timed sequence starts, fails with the error and sends nothing.
  auto& owner = eng().createObject("owner").addComponent<Host>();
  bool called = false;
  std::optional<engine::SequenceHandle> seq;
  ASSERT_NO_THROW(seq = owner.startSequence(U::PostCallbackWithHeaders(
                      url("/ok"), {{"key", "k"}}, [&](HttpRequest&) { called = true; }, data)));
  ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return !seq->isRunning(); }));
  EXPECT_FALSE(called);
  EXPECT_TRUE(logged("invalid UTF-8"));
  frames(2);
  EXPECT_EQ(received().size(), 0u);
}

// ---- answers cut short ----

TEST_F(BadNetworkTest, AnUnframedBodyEndsWellOnlyWithTlsClosingAlert) {
  struct Case {
    const char* name;
    std::string path;
    HttpResult result;
  } cases[] = {
      {"TCP close without close_notify", "/unframed", HttpResult::ConnectionError},
      {"close_notify, then the close", "/unframed?end=notify", HttpResult::Success},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto req = sendAndWait(get(url(c.path)));
    EXPECT_EQ(req->result(), c.result) << req->errorText();
    if (c.result == HttpResult::Success) {
      EXPECT_EQ(req->text(), "part of a longer answer");
    }
  }
}

// ---- connections ----

TEST_F(BadNetworkTest, ConnectionsAreCappedKeptAndReused) {
  http().setConnectionLimits(3, 4);
  // One request first: curl's own set-up and the first connection.
  ASSERT_EQ(sendAndWait(get(url("/ok")))->result(), HttpResult::Success);
  const std::size_t descriptorsBefore = openDescriptors();
  const int acceptedBefore = accepted();  // this question's own connection included
  constexpr int kCount = 120;
  std::vector<std::shared_ptr<HttpRequest>> requests;
  for (int i = 0; i < kCount; ++i) {
    requests.push_back(get(url("/ok?body=" + std::to_string(i))));
    requests.back()->send();
  }
  EXPECT_EQ(http().inFlight(), std::size_t(kCount));  // the rest wait their turn
  ASSERT_TRUE(pumpUntilDone(requests));
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(requests[i]->result(), HttpResult::Success) << requests[i]->errorText();
    EXPECT_EQ(requests[i]->text(), std::to_string(i));
  }
  const int opened = accepted() - acceptedBefore - 1;
  EXPECT_LE(opened, 2);  // besides the first
  EXPECT_EQ(http().connectionsOpened(), std::size_t(opened + 1));
  EXPECT_LE(openDescriptors(), descriptorsBefore + 2);

  // The kept connections carry the next requests.
  requests.clear();
  for (int i = 0; i < 8; ++i) requests.push_back(sendAndWait(get(url("/ok"))));
  EXPECT_EQ(http().connectionsOpened(), std::size_t(opened + 1));
}

TEST_F(BadNetworkTest, OverHttp2ManyRequestsShareOneConnection) {
  peers::Http2Peer h2(peer());
  http().mapHost(BadNetworkPeer::kOtherHost, 443, "127.0.0.1", h2.port());
  constexpr int kCount = 30;  // within the streams one connection is given
  std::vector<std::shared_ptr<HttpRequest>> requests;
  for (int i = 0; i < kCount; ++i) {
    requests.push_back(get(BadNetworkPeer::url("/ok", BadNetworkPeer::kOtherHost)));
    requests.back()->send();
  }
  ASSERT_TRUE(pumpUntilDone(requests));
  for (auto& r : requests) {
    EXPECT_EQ(r->result(), HttpResult::Success) << r->errorText();
    EXPECT_EQ(r->text(), "ok");
  }
  // All at once, yet one connection: they waited for it and were multiplexed.
  EXPECT_EQ(http().connectionsOpened(), 1u);
}

TEST_F(BadNetworkTest, RunningOutOfDescriptorsSaysSo) {
  // A connection to the peer first, so curl's own set-up has its descriptors.
  ASSERT_EQ(sendAndWait(get(url("/ok")))->result(), HttpResult::Success);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Every descriptor below a low limit taken; the other host needs a connection
  // of its own.
  rlimit low = saved;
  low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, openDescriptors() + 64);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> taken;
  for (int fd; (fd = dup(0)) >= 0;) taken.push_back(fd);
  auto req = get(BadNetworkPeer::url("/ok", BadNetworkPeer::kOtherHost));
  req->send();
  bool done = peers::pumpUntil(eng(), [&] { return req->isDone(); });
  for (int fd : taken) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_TRUE(done);
  EXPECT_EQ(req->result(), HttpResult::ConnectionError);
  EXPECT_NE(req->errorText().find("out of file descriptors"), std::string::npos)
      << req->errorText();

  // With descriptors back, the same request goes through.
  EXPECT_EQ(sendAndWait(get(BadNetworkPeer::url("/ok", BadNetworkPeer::kOtherHost)))->result(),
            HttpResult::Success);
}

// ---- quitting ----

TEST_F(BadNetworkTest, AtQuitARequestSentInTheLastFrameStillLeaves) {
  auto req = std::make_shared<HttpRequest>("POST", url("/ok"));
  req->setBody("UE");
  req->send();
  // No frame runs after this: the drain alone carries it (given time enough for a
  // busy machine; the game's own bound is Http::kQuitDrainLimit).
  EXPECT_TRUE(engine::Http::drainBeforeQuit(eng(), std::chrono::seconds(30)));
  EXPECT_TRUE(req->isDone());
  EXPECT_EQ(req->result(), HttpResult::Success) << req->errorText();
  auto seen = received();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["body"], "UE");

  // A dead network does not hold the exit: the drain gives up, the request stays.
  auto dead = get(url("/silence"));
  dead->send();
  EXPECT_FALSE(engine::Http::drainBeforeQuit(eng(), std::chrono::milliseconds(300)));
  EXPECT_FALSE(dead->isDone());
}

}  // namespace
