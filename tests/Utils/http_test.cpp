// The HTTP request facility and HttpClientUtility, over real HTTPS to the reference
// backend on loopback, certificate verification on.

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GamingApi/BackendRecords.h"
#include "GamingApi/GamingAPIConfig.h"
#include "Utils/HttpClientUtility.h"
#include "engine/http.h"
#include "engine/settings.h"
#include "tests/peers/backend_peer.h"
#include "tests/support/runner.h"

using engine::HttpRequest;
using engine::HttpResult;
using GamingAPI::GamingAPIConfig;
using nlohmann::json;

namespace {

// Gives the tests' sequences an owner: they are started on a Host, and destroying its object ends
// them.
struct Host : engine::Component {};

// Most tests here plant a fault on the peer, start a request, pump engine frames until it is done,
// and then compare the client's result with what the peer recorded. The engine has to be pumped
// for completions to arrive, so a plain blocking wait would not do.
class HttpTest : public testing_support::EngineFixture {
 protected:
  // The one peer serves the whole suite, so state left in it can reach the next test.
  static void SetUpTestSuite() { peer_ = std::make_unique<peers::BackendPeer>(); }
  static void TearDownTestSuite() { peer_.reset(); }

  void SetUp() override {
    peer().connect(eng());
    // Tests that wait for requests().size() == 1 count from here; a request recorded by an earlier
    // test would end their wait too soon.
    peer().clearRequests();
    host_ = &eng().createObject("host").addComponent<Host>();
  }

  static peers::BackendPeer& peer() { return *peer_; }
  Host& host() { return *host_; }
  engine::Http& http() { return engine::Http::of(eng()); }

  // Holds its own reference while pumping, because a request whose last reference goes is aborted.
  // A time-out is only an EXPECT failure, so the request can come back unfinished and the caller's
  // checks still run.
  std::shared_ptr<HttpRequest> sendAndWait(std::shared_ptr<HttpRequest> req) {
    req->send();
    EXPECT_TRUE(peers::pumpUntil(eng(), [&] { return req->isDone(); }));
    return req;
  }
  template <class Op>
  void await(const Op& op) {
    EXPECT_TRUE(peers::pumpUntil(eng(), [&] { return op->isDone(); }));
  }
  // The one request the backend received last.
  json lastRequest() {
    // The EXPECT below does not leave the function, so the empty case is handled once more in the
    // return: back() on an empty list would be undefined.
    auto all = peer().requests();
    EXPECT_FALSE(all.empty());
    return all.empty() ? json::object() : all.back();
  }

  static std::string infoUrl() { return GamingAPIConfig::GameInfoUrl(); }
  static HttpClientUtility::Dictionary key() { return {{"key", peer().gameKey()}}; }

 private:
  static std::unique_ptr<peers::BackendPeer> peer_;
  Host* host_ = nullptr;
};

// The static member needs this definition outside the class; it stays null until SetUpTestSuite
// fills it.
std::unique_ptr<peers::BackendPeer> HttpTest::peer_;

// ---- the facility ----

TEST_F(HttpTest, EachFaultArrivesAsItsResultCategoryAndTheClientCarriesOn) {
  // The oversize row sends 9 << 20 = 9,437,184 bytes against a limit of 8,388,608, so it fails
  // although the status was 200. Malformed JSON counts as Success, since the facility judges the
  // transfer and leaves parsing to its callers.
  struct Case {
    const char* name;
    json fault;
    HttpResult result;
    // 0 means the response code is not checked for this row.
    long status;
  } cases[] = {
      {"status 500", {{"kind", "status"}, {"status", 500}}, HttpResult::ProtocolError, 500},
      {"status 404", {{"kind", "status"}, {"status", 404}}, HttpResult::ProtocolError, 404},
      {"connection closed", {{"kind", "close"}}, HttpResult::ConnectionError, 0},
      {"garbage instead of HTTP", {{"kind", "garbage"}}, HttpResult::ConnectionError, 0},
      {"bad content encoding", {{"kind", "bad-encoding"}}, HttpResult::DataProcessingError, 200},
      {"larger than 8 MiB", {{"kind", "oversize"}, {"bytes", 9 << 20}},
       HttpResult::DataProcessingError, 200},
      {"slow answer", {{"kind", "wait"}, {"ms", 200}}, HttpResult::Success, 200},
      {"malformed JSON body", {{"kind", "malformed"}}, HttpResult::Success, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Planted just before the request it is meant for. A fault without a count is used up by one
    // request, which is why the follow-up below gets the normal answer.
    peer().fault(c.fault);
    auto req = std::make_shared<HttpRequest>("GET", infoUrl());
    req->setRequestHeader("Content-Type", "application/json");
    req->setRequestHeader("key", peer().gameKey());
    sendAndWait(req);
    EXPECT_EQ(req->result(), c.result) << engine::toString(req->result()) << " " << req->errorText();
    if (c.status) {
      EXPECT_EQ(req->responseCode(), c.status);
    }
    // Checks both directions: an error text on every failure, and none on success.
    EXPECT_EQ(req->errorText().empty(), c.result == HttpResult::Success) << req->errorText();

    // The next request on the same facility is answered normally.
    auto next = std::make_shared<HttpRequest>("GET", infoUrl());
    next->setRequestHeader("Content-Type", "application/json");
    next->setRequestHeader("key", peer().gameKey());
    sendAndWait(next);
    EXPECT_EQ(next->result(), HttpResult::Success) << next->errorText();
    // The game's id in the body shows that the real endpoint answered, not a leftover fault.
    EXPECT_NE(next->text().find("rinkshot-game"), std::string::npos);
  }
}

TEST_F(HttpTest, ManyRequestsRunAtOnce) {
  constexpr int kCount = 60;
  // Every other one is held a while by the server, so completions interleave.
  peer().fault({{"kind", "wait"}, {"ms", 150}, {"count", kCount / 2}});
  std::vector<std::shared_ptr<HttpRequest>> requests;
  // Even numbers ask for the game info and odd ones for the leaderboard, 30 of each.
  for (int i = 0; i < kCount; ++i) {
    auto r = std::make_shared<HttpRequest>("GET", i % 2 ? GamingAPIConfig::XPLeaderboardLink()
                                                         : infoUrl());
    r->setRequestHeader("Content-Type", "application/json");
    r->setRequestHeader("key", peer().gameKey());
    r->send();
    requests.push_back(std::move(r));
  }
  // Counted before the first frame is pumped, so no completion has been handled yet and all 60
  // must still be open.
  EXPECT_EQ(http().inFlight(), std::size_t(kCount));
  ASSERT_TRUE(peers::pumpUntil(eng(), [&] {
    for (auto& r : requests)
      if (!r->isDone()) return false;
    return true;
  }));
  for (auto& r : requests) EXPECT_EQ(r->result(), HttpResult::Success) << r->errorText();
  EXPECT_EQ(http().inFlight(), 0u);
}

TEST_F(HttpTest, TheResponseLimitCanBeSet) {
  // The limit is 65,536 bytes. The first answer asks for 66,560 and must fail; the second asks for
  // 61,440 and must pass.
  http().setMaxResponseBytes(64 * 1024);
  peer().fault({{"kind", "oversize"}, {"bytes", 65 * 1024}});
  auto big = sendAndWait(std::make_shared<HttpRequest>("GET", infoUrl()));
  EXPECT_EQ(big->result(), HttpResult::DataProcessingError);
  peer().fault({{"kind", "oversize"}, {"bytes", 60 * 1024}});
  auto fits = sendAndWait(std::make_shared<HttpRequest>("GET", infoUrl()));
  EXPECT_EQ(fits->result(), HttpResult::Success) << fits->errorText();
  // The peer's answer is 10 bytes longer than the size asked for: 61,440 + 10 = 61,450, still
  // below the limit.
  EXPECT_EQ(fits->text().size(), 60u * 1024 + 10);
}

TEST_F(HttpTest, CertificatesAreAlwaysVerified) {
  // A host the certificate does not name, on the very same server.
  http().mapHost("elsewhere.rinkshot-prod.test", 443, "127.0.0.1", peer().port());
  // Address, port and authority file are those that work for the other tests, so only the name can
  // make this fail.
  auto wrongName =
      sendAndWait(std::make_shared<HttpRequest>("GET", "https://elsewhere.rinkshot-prod.test/"));
  EXPECT_EQ(wrongName->result(), HttpResult::ConnectionError);

  // The system's authorities don't know the test certificate.
  http().setCaFile("");
  auto untrusted = sendAndWait(std::make_shared<HttpRequest>("GET", infoUrl()));
  // Verification fails during the TLS handshake, before any HTTP answer, hence a connection error
  // and not a protocol error.
  EXPECT_EQ(untrusted->result(), HttpResult::ConnectionError);
  EXPECT_NE(untrusted->errorText(), "");
}

TEST_F(HttpTest, TheSettingsFileCanPointRequestsAtAStagingServer) {
  // Drops the host mapping and the authority file first, so the request can reach and verify the
  // server only through what the settings supply.
  http().clearHostMap();
  http().setCaFile("");
  engine::Settings::loadText(json{{"http",
                                   {{"caFile", peer().caFile()},
                                    {"hostMap", {{{"address", "127.0.0.1"}, {"toPort", peer().port()}}}}}}}
                                 .dump());
  // Loading the text alone does not change the facility; its values take effect, and are checked,
  // in this call.
  http().applySettings();
  auto req = sendAndWait(std::make_shared<HttpRequest>("GET", infoUrl()));
  // The request carries no JSON content type, so the backend refuses it with 415. Any HTTP status
  // proves that the mapping and the verification worked.
  EXPECT_EQ(req->responseCode(), 415) << req->errorText();  // reached the server, verified

  // Each row pairs a settings text with the exact message, which names the full path of the key,
  // with the index inside a list. In the last row both values are valid alone, but a total of 4 is
  // below the 8 allowed per host.
  const char* bad[][2] = {
      {R"({"http": {"caFile": 3}})", "http.caFile: must be a string"},
      {R"({"http": {"hostMap": [{"toPort": 1}]}})", "http.hostMap[0].address: missing"},
      {R"({"http": {"hostMap": [{"address": "127.0.0.1", "toPort": 70000}]}})",
       "http.hostMap[0].toPort: must be a port number"},
      {R"({"http": {"maxResponseBytes": -1}})", "http.maxResponseBytes: must be a positive whole number"},
      {R"({"http": {"maxPictureWidth": 0}})", "http.maxPictureWidth: must be a whole number from 1 to 65535"},
      {R"({"http": {"maxPictureHeight": "big"}})",
       "http.maxPictureHeight: must be a whole number from 1 to 65535"},
      {R"({"http": {"connectTimeoutSeconds": 0}})",
       "http.connectTimeoutSeconds: must be a positive whole number"},
      {R"({"http": {"stallTimeoutSeconds": "30"}})",
       "http.stallTimeoutSeconds: must be a positive whole number"},
      {R"({"http": {"maxConnectionsPerHost": -2}})",
       "http.maxConnectionsPerHost: must be a positive whole number"},
      {R"({"http": {"maxConnections": 1.5}})", "http.maxConnections: must be a positive whole number"},
      {R"({"http": {"maxConnectionsPerHost": 8, "maxConnections": 4}})",
       "http.maxConnections: must not be below http.maxConnectionsPerHost"},
  };
  for (auto& [text, message] : bad) {
    // Outside the try on purpose of the check: the text itself must load, and the SettingsError
    // must come from applySettings().
    engine::Settings::loadText(text);
    try {
      http().applySettings();
      // Reached only if applySettings() accepted the bad text.
      ADD_FAILURE() << text;
    } catch (const engine::SettingsError& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
  // Settings are static and outlive this test's engine, so the last bad text would otherwise still
  // be loaded for the next test.
  engine::Settings::reset();
}

TEST_F(HttpTest, NobodyListeningIsAConnectionError) {
  // The empty name stands for any host, so infoUrl() is sent to port 1 on loopback, where no
  // listener is expected. Without an HTTP answer the response code stays 0.
  http().mapHost("", 443, "127.0.0.1", 1);
  auto req = sendAndWait(std::make_shared<HttpRequest>("GET", infoUrl()));
  EXPECT_EQ(req->result(), HttpResult::ConnectionError);
  EXPECT_EQ(req->responseCode(), 0);
}

TEST_F(HttpTest, TexturesDecodePngAndJpeg) {
  // A 3x2 picture, red top row, blue bottom row.
  std::vector<unsigned char> rgb;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) rgb.insert(rgb.end(), {(unsigned char)(y ? 0 : 255), 0, (unsigned char)(y ? 255 : 0)});
  // Appends, because the picture writer may hand over its output in several pieces. The lambda
  // captures nothing so that it converts to the C function pointer; the target string comes in
  // through ctx.
  auto collect = [](void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<char*>(data), std::size_t(size));
  };
  std::string png, jpg;
  // The last argument is the row stride: 3 pixels of 3 bytes make 9. For the JPEG below, the last
  // argument is the quality instead.
  ASSERT_TRUE(stbi_write_png_to_func(collect, &png, 3, 2, 3, rgb.data(), 9));
  ASSERT_TRUE(stbi_write_jpg_to_func(collect, &jpg, 3, 2, 3, rgb.data(), 100));

  struct Case {
    const char* name;
    std::string bytes;
    const char* type;
  } cases[] = {{"png", png, "image/png"}, {"jpeg", jpg, "image/jpeg"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fault travels as JSON, whose strings cannot hold arbitrary picture bytes, so the body is
    // sent as Base64.
    peer().fault({{"kind", "status"}, {"status", 200}, {"body_base64", peers::base64(c.bytes)},
                  {"content_type", c.type}});
    auto req = sendAndWait(HttpRequest::getTexture(infoUrl()));
    ASSERT_EQ(req->result(), HttpResult::Success) << req->errorText();
    ASSERT_NE(req->texture(), nullptr);
    EXPECT_EQ(req->texture()->width, 3);
    EXPECT_EQ(req->texture()->height, 2);
    const auto& px = req->texture()->rgba;
    // Decoded pixels are RGBA whatever the source had: 3 x 2 x 4 = 24 bytes, top row first.
    ASSERT_EQ(px.size(), 3u * 2 * 4);
    // JPEG is lossy, so the colours are compared with a threshold and not with exactly 255.
    EXPECT_GT(px[0], 200);        // top left is red
    // The second row starts at byte 3 * 4 = 12, and blue is at offset 2 in a pixel, so this is
    // byte 14.
    EXPECT_GT(px[3 * 4 + 2], 200);  // bottom left is blue
    EXPECT_EQ(px[3], 255);        // opaque
  }

  peer().fault({{"kind", "status"}, {"status", 200}, {"body", "not a picture"}});
  // The transfer itself succeeds with status 200; the decoding step turns it into an error and
  // leaves no texture.
  auto bad = sendAndWait(HttpRequest::getTexture(infoUrl()));
  EXPECT_EQ(bad->result(), HttpResult::DataProcessingError);
  EXPECT_EQ(bad->texture(), nullptr);
}

TEST_F(HttpTest, APictureAboveTheSizeLimitIsADataProcessingError) {
  std::vector<unsigned char> rgb(3 * 2 * 3, 128);
  auto collect = [](void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<char*>(data), std::size_t(size));
  };
  std::string png;
  ASSERT_TRUE(stbi_write_png_to_func(collect, &png, 3, 2, 3, rgb.data(), 9));
  // The picture is 3 wide and 2 high, so only its width breaks the limit. One side too large is
  // enough.
  http().setMaxPictureSize(2, 2);
  peer().fault({{"kind", "status"}, {"status", 200}, {"body_base64", peers::base64(png)},
                {"content_type", "image/png"}});
  auto req = sendAndWait(HttpRequest::getTexture(infoUrl()));
  http().setMaxPictureSize(4096, 4096);
  EXPECT_EQ(req->result(), HttpResult::DataProcessingError);
  EXPECT_EQ(req->errorText(), "cannot decode the picture: picture of 3x2 is larger than 2x2");
  EXPECT_EQ(req->texture(), nullptr);
}

TEST_F(HttpTest, DroppingARequestInFlightAbortsIt) {
  peer().fault({{"kind", "wait"}, {"ms", 3000}});
  auto req = std::make_shared<HttpRequest>("GET", infoUrl());
  req->send();
  // Waits until the server has the request, so that it is dropped in mid-transfer; the 3 s delay
  // keeps the answer from arriving first.
  ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return peer().requests().size() == 1; }));
  EXPECT_EQ(http().inFlight(), 1u);
  req.reset();
  // Checked without pumping a frame: dropping the last reference must end the transfer at once.
  // This also shows that the facility keeps no owning reference.
  EXPECT_EQ(http().inFlight(), 0u);
  // Lets any late event of the aborted transfer surface while the test still runs.
  frames(2);
}

// ---- HttpClientUtility ----

TEST_F(HttpTest, GetsCarryTheJsonContentTypeWithoutABody) {
  bool called = false;
  // The sequence runs while the engine is pumped, so the local flag captured by reference must
  // live until the wait below has ended.
  host().startSequence(HttpClientUtility::GetCallbackWithHeaders(
      infoUrl(), key(), [&](HttpRequest& r) {
        called = true;
        EXPECT_EQ(r.result(), HttpResult::Success) << r.errorText();
      }));
  ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return called; }));
  auto seen = lastRequest();
  EXPECT_EQ(seen["method"], "GET");
  EXPECT_EQ(seen["headers"]["content-type"], "application/json");
  EXPECT_EQ(seen["body"], "");

  auto op = HttpClientUtility::Get<GamingAPI::GameInfo>(infoUrl(), key());
  await(op);
  ASSERT_TRUE(op->result().has_value());
  EXPECT_EQ(op->result()->payload->id, "rinkshot-game");
  EXPECT_EQ(lastRequest()["headers"]["content-type"], "application/json");
}

TEST_F(HttpTest, PostWithoutBodyIsAnEmptyJsonPost) {
  // Serves as both the finished flag and the value: it stays empty until the callback has run.
  std::optional<HttpResult> result;
  HttpClientUtility::Dictionary headers = {{"key", peer().gameKey()}, {"device_id", "d-1"},
                                           {"platform", "LinuxPlayer"}, {"version", "1.0.7"}};
  host().startSequence(HttpClientUtility::PostCallbackWithHeaders(
      GamingAPIConfig::InitializeCallURL(), headers, [&](HttpRequest& r) { result = r.result(); }));
  ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return result.has_value(); }));
  EXPECT_EQ(*result, HttpResult::Success);
  auto seen = lastRequest();
  EXPECT_EQ(seen["method"], "POST");
  EXPECT_EQ(seen["body"], "");
  EXPECT_EQ(seen["headers"]["content-type"], "application/json");
  // An empty POST must still state its length explicitly.
  EXPECT_EQ(seen["headers"]["content-length"], "0");
  // Dictionary entries arrive as headers, in order, untouched.
  EXPECT_EQ(seen["headers"]["device_id"], "d-1");
}

TEST_F(HttpTest, RecordBodiesAreCompactJsonWithoutNoneMembers) {
  GamingAPI::ResourceBucketData data;
  // Only this member is set; the others must be left out of the body, not sent as null.
  data.event_type = "coins";
  auto op = HttpClientUtility::Post<GamingAPI::GetResourceBucketData>(
      GamingAPIConfig::SetResourceApiLink(), {{"key", peer().gameKey()}}, data);
  await(op);
  EXPECT_EQ(lastRequest()["body"], R"({"event_type":"coins"})");
  // The 401 for the missing token is parsed like any other body.
  ASSERT_TRUE(op->result().has_value());
  // This overload, with headers and data, parses the body whatever the status. The one with
  // headers only, used in JudgedOperationsYieldNoneOnAnErrorStatus, gives none on a 401.
  EXPECT_EQ(op->result()->status, 401);

  auto put = HttpClientUtility::Put<GamingAPI::GameInfo>(infoUrl(), data);
  await(put);
  EXPECT_EQ(lastRequest()["method"], "PUT");
  EXPECT_EQ(lastRequest()["body"], R"({"event_type":"coins"})");
}

TEST_F(HttpTest, FormOperationsSendTheDictionaryAsFormFields) {
  // The Authorization entry must end up as a form field, not as a header. The "&", space and "="
  // in the note have to be escaped, or the server would split the value into further fields.
  const HttpClientUtility::Dictionary fields = {{"Authorization", "Bearer abc"},
                                                {"grant_type", "password"},
                                                {"note", "a&b c=d"}};
  auto check = [&](const char* name) {
    SCOPED_TRACE(name);
    auto seen = lastRequest();
    EXPECT_EQ(seen["method"], "POST");
    // Compares the whole form as the server parsed it, so an extra or lost field fails too.
    EXPECT_EQ(seen["form"], json({{"Authorization", "Bearer abc"},
                                  {"grant_type", "password"},
                                  {"note", "a&b c=d"}}));
    EXPECT_FALSE(seen["headers"].contains("authorization"));
    EXPECT_EQ(seen["headers"]["content-type"], "application/x-www-form-urlencoded");
  };

  bool called = false;
  host().startSequence(
      HttpClientUtility::PostCallbackWithForm(infoUrl(), fields, [&](HttpRequest&) { called = true; }));
  ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return called; }));
  check("PostCallbackWithForm");

  auto typed = HttpClientUtility::PostWithForm<GamingAPI::GameInfo>(infoUrl(), fields);
  await(typed);
  check("PostWithForm");

  auto raw = HttpClientUtility::PostForms(infoUrl(), fields);
  await(raw);
  check("PostForms");
  // The caller gets the finished request itself, unjudged (the backend wants JSON).
  ASSERT_TRUE(raw->result());
  EXPECT_EQ(raw->result()->result(), HttpResult::ProtocolError);
  EXPECT_EQ(raw->result()->responseCode(), 415);
}

TEST_F(HttpTest, JudgedOperationsYieldNoneOnAnErrorStatus) {
  // The body is valid JSON for the record, so a result of none can only come from the HTTP status,
  // not from a parse failure.
  const std::string body = R"({"status": 401, "message": "no token"})";
  peer().fault({{"kind", "status"}, {"status", 401}, {"body", body}});
  auto form = HttpClientUtility::PostWithForm<GamingAPI::GameInfo>(infoUrl(), {{"a", "b"}});
  await(form);
  EXPECT_TRUE(logged("Web Request result ProtocolError"));
  EXPECT_FALSE(form->result().has_value());

  peer().fault({{"kind", "status"}, {"status", 401}, {"body", body}});
  auto post = HttpClientUtility::Post<GamingAPI::GameInfo>(infoUrl(), key());
  await(post);
  EXPECT_FALSE(post->result().has_value());

  // The same body with HTTP status 200 is parsed: the 401 inside the JSON plays no part in the
  // judgement.
  peer().fault({{"kind", "status"}, {"status", 200}, {"body", body}});
  auto ok = HttpClientUtility::Post<GamingAPI::GameInfo>(infoUrl(), key());
  await(ok);
  EXPECT_TRUE(logged("Web Request result Success"));
  ASSERT_TRUE(ok->result().has_value());
  EXPECT_EQ(ok->result()->message, "no token");
}

TEST_F(HttpTest, UnjudgedGetParsesAnErrorBody) {
  // The claimable-status call without a token: 401 with a JSON body.
  auto op = HttpClientUtility::Get<GamingAPI::ClaimableReward>(
      GamingAPIConfig::ClaimAbleRewardStatusUrl(), HttpClientUtility::Dictionary{});
  await(op);
  ASSERT_TRUE(op->result().has_value());
  // This number is read from the JSON body; the parsed record is delivered although the HTTP
  // status was an error.
  EXPECT_EQ(op->result()->statusCode, 401);
  EXPECT_EQ(op->result()->message, "Unauthorized");
  EXPECT_FALSE(op->result()->data);
}

TEST_F(HttpTest, AZeroLengthBodyYieldsNoneInEveryParsingOperation) {
  using U = HttpClientUtility;
  using G = GamingAPI::GameInfo;
  const U::Dictionary h = key();
  // Holds functions and not started operations, so that each request goes out only after its own
  // fault has been planted in the loop.
  struct Case {
    const char* name;
    std::function<U::Result<G>()> start;
  } cases[] = {
      {"Get", [&] { return U::Get<G>(infoUrl()); }},
      {"Get with headers", [&] { return U::Get<G>(infoUrl(), h); }},
      {"Post with data", [&] { return U::Post<G>(infoUrl(), GamingAPI::DeleteIdentifier{}); }},
      {"Post with headers", [&] { return U::Post<G>(infoUrl(), h); }},
      {"Post with headers and data", [&] { return U::Post<G>(infoUrl(), h, nullptr); }},
      {"PostWithForm", [&] { return U::PostWithForm<G>(infoUrl(), h); }},
      {"Put", [&] { return U::Put<G>(infoUrl(), nullptr); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peer().fault({{"kind", "status"}, {"status", 200}, {"body", ""}});
    auto op = c.start();
    await(op);
    // An empty body is not a parse error: the operation ends without an error and with no value,
    // unlike the malformed bodies further down.
    ASSERT_FALSE(op->error());
    EXPECT_FALSE(op->result().has_value());
  }
}

TEST_F(HttpTest, CompletionsArriveInAnyOrder) {
  std::vector<std::string> order;
  // The path limits the delay to the info endpoint, so the leaderboard request, started second,
  // overtakes it.
  peer().fault({{"kind", "wait"}, {"ms", 600}, {"path", "/api/info"}});
  host().startSequence(HttpClientUtility::GetCallbackWithHeaders(
      infoUrl(), key(), [&](HttpRequest&) { order.push_back("first"); }));
  host().startSequence(HttpClientUtility::GetCallbackWithHeaders(
      GamingAPIConfig::XPLeaderboardLink(), {}, [&](HttpRequest&) { order.push_back("second"); }));
  ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));
}

TEST_F(HttpTest, AMalformedBodyReachesTheAwaitingSequenceAsAParseError) {
  // The second row has text where the record's status is a number, and the third is valid JSON but
  // an array, so a wrong shape must raise the same error type as broken syntax.
  struct Case {
    const char* name;
    json fault;
  } cases[] = {
      {"not JSON", {{"kind", "malformed"}}},
      {"wrong member type", {{"kind", "status"}, {"status", 200}, {"body", R"({"status":"ok"})"}}},
      {"not an object", {{"kind", "status"}, {"status", 200}, {"body", "[1, 2]"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peer().fault(c.fault);
    std::optional<std::string> caught;
    bool finished = false;
    // The coroutine uses the captures through the lambda object, which must outlive it. It is
    // therefore kept in a named variable until the sequence has finished, and not called as a
    // temporary.
    auto seq = [&]() -> engine::Sequence {
      try {
        // The parse error is stored in the operation and thrown here, inside the awaiting
        // sequence, where an ordinary catch can handle it.
        auto info = co_await HttpClientUtility::Get<GamingAPI::GameInfo>(infoUrl(), key());
        (void)info;
      } catch (const rinkshot::JsonError& e) {
        caught = e.what();
      }
      finished = true;
    };
    host().startSequence(seq());
    ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return finished; }));
    ASSERT_TRUE(caught.has_value());
    EXPECT_FALSE(caught->empty());
  }
}

TEST_F(HttpTest, DestroyingTheOwnerReleasesTheRequestWithoutCallingBack) {
  peer().fault({{"kind", "wait"}, {"ms", 3000}});
  bool called = false;
  // A separate owner, so that it can be destroyed without touching the fixture's host.
  auto& other = eng().createObject("other").addComponent<Host>();
  other.startSequence(
      HttpClientUtility::GetRequest(infoUrl(), [&](HttpRequest&) { called = true; }));
  ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return peer().requests().size() == 1; }));
  EXPECT_EQ(http().inFlight(), 1u);
  eng().destroy(other.gameObject());
  // Gives the destruction, and any callback that would wrongly follow it, two frames to show.
  frames(2);
  EXPECT_EQ(http().inFlight(), 0u);
  EXPECT_FALSE(called);
}

TEST_F(HttpTest, ACallbackThatThrowsStillReleasesItsRequest) {
  auto& other = eng().createObject("thrower").addComponent<Host>();
  auto seq = other.startSequence(HttpClientUtility::GetRequest(
      infoUrl(), [](HttpRequest&) { throw std::runtime_error("callback failed"); }));
  // The callback throws before it could set a flag, so the end is read from the sequence's handle.
  ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return !seq.isRunning(); }));
  EXPECT_EQ(http().inFlight(), 0u);
  // The exception ends up in the log and does not escape through the engine's frame into the test.
  EXPECT_TRUE(logged("callback failed"));
}

}  // namespace
