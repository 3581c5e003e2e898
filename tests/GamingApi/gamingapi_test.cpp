// Backend records, addresses, cache and event message; then the reference backend's
// services over real HTTPS on loopback.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "GamingApi/BackendRecords.h"
#include "GamingApi/BackendSettings.h"
#include "GamingApi/GameApiDataManager.h"
#include "GamingApi/GamingAPIConfig.h"
#include "Utils/HttpClientUtility.h"
#include "engine/settings.h"
#include "Utils/json_record.h"
#include "GamingApi/EventuidReflection.h"
#include "eventuid.pb.h"
#include "tests/peers/backend_peer.h"
#include "tests/support/runner.h"

using namespace GamingAPI;
using nlohmann::json;

namespace {

// ---- the record mapping ----

struct Renamed {
  // None and a value are separate states here: a none optional is left out when writing, and JSON
  // null reads back as none. The plain members below have no such state, so they are written in
  // every case, and null for expiresIn is refused.
  std::optional<std::string> accessToken;
  long long expiresIn = 0;
  std::optional<std::vector<int>> scopes;
  bool flag = true;  // a default that a missing key must keep
};

}  // namespace

// The unnamed namespace is closed above and reopened below because a specialization has to be
// declared in a namespace that encloses the primary template.
template <>
struct rinkshot::json::Record<Renamed> {
  // The tuple order is the order in which keys are written, and the text in each field is the key
  // looked up when reading. The C++ member name plays no part, so access_token and accessToken are
  // two different keys.
  static constexpr auto fields =
      std::tuple{field("access_token", &Renamed::accessToken), field("expires_in", &Renamed::expiresIn),
                 field("scopes", &Renamed::scopes), field("flag", &Renamed::flag)};
};

namespace {

TEST(JsonRecord, RenamesOrderNoneAndDefaults) {
  Renamed r;
  EXPECT_EQ(rinkshot::json::toText(r), R"({"expires_in":0,"flag":true})");
  r.accessToken = "";
  // emplace() without arguments makes an empty list, which is not none: it is written as [] where
  // the first text had no scopes key at all.
  r.scopes.emplace();
  EXPECT_EQ(rinkshot::json::toText(r), R"({"access_token":"","expires_in":0,"scopes":[],"flag":true})");

  // The text holds both spellings on purpose. If the mapping matched member names, "x" would end
  // up in accessToken. The unknown key carries a nested object with a list, so skipping it means
  // skipping a whole subtree.
  auto parsed = rinkshot::json::fromText<Renamed>(
      R"({"unknown": {"deep": [1]}, "expires_in": 3600, "access_token": "t", "accessToken": "x"})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->accessToken, "t");
  EXPECT_EQ(parsed->expiresIn, 3600);
  EXPECT_FALSE(parsed->scopes.has_value());
  EXPECT_TRUE(parsed->flag);

  // For optional members, null and a missing key give the same result. The record itself is still
  // returned, unlike the text "null" in the next test, which gives no record.
  auto nulls = rinkshot::json::fromText<Renamed>(R"({"access_token": null, "scopes": null})");
  ASSERT_TRUE(nulls);
  EXPECT_FALSE(nulls->accessToken.has_value());
  EXPECT_FALSE(nulls->scopes.has_value());
}

TEST(JsonRecord, NothingToParseYieldsNone) {
  // These inputs hold no record, and that is an answer, not an error: the call returns an empty
  // optional and must not throw. Text that holds something unusable throws instead, as the next
  // test shows.
  for (const char* text : {"", "  \r\n", "null"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(rinkshot::json::fromText<Renamed>(text).has_value());
  }
}

TEST(JsonRecord, TextThatDoesNotFitTheRecordIsAnError) {
  // The two long number rows guard the range check before a double becomes a long long, since an
  // out-of-range cast is undefined. Just below 2^63 doubles are 1024 apart, so
  // 9223372036854775807.0 rounds up to 2^63. Just below -2^63 they are 2048 apart, which gives the
  // other row.
  const char* bad[] = {
      R"({"access_token": 5})",         // string member, number given
      R"({"expires_in": "5"})",         // number member, text given
      R"({"expires_in": 1.5})",         // whole number member, fraction given
      R"({"flag": 1})",                 // boolean member, number given
      R"({"scopes": [1, "two"]})",      // list of numbers with text in it
      R"({"expires_in": null})",        // a plain number can't be none
      R"([1, 2])",                      // not an object
      R"({"access_token": "t")",        // cut off
      R"({"expires_in": 9223372036854775807.0})",  // 2^63 as a double, one past the widest
      R"({"expires_in": -9223372036854777856.0})", // the double below -2^63
      R"({"expires_in": 1e400})",       // past any double
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(rinkshot::json::fromText<Renamed>(text), rinkshot::JsonError);
  }
}

TEST(JsonRecord, TheWidestWholeNumbersAndFloatsBeyondTheirRange) {
  // Written with a fraction part, but -2^63 is exactly a double and has no fraction, so it fits. A
  // check that refused the bound itself would fail here.
  auto least = rinkshot::json::fromText<Renamed>(R"({"expires_in": -9223372036854775808.0})");
  ASSERT_TRUE(least);
  EXPECT_EQ(least->expiresIn, std::numeric_limits<long long>::min());
  // No double holds 2^63 - 1, so this passes only when an integer literal is kept as an integer.
  // Going through double would turn it into 2^63, which is out of range.
  auto most = rinkshot::json::fromText<Renamed>(R"({"expires_in": 9223372036854775807})");
  ASSERT_TRUE(most);
  EXPECT_EQ(most->expiresIn, std::numeric_limits<long long>::max());

  // A float member given a number no float holds.
  EXPECT_THROW(fromJsonText(R"({"avg": 1e300})", std::type_identity<XpPoints>{}), rinkshot::JsonError);
  // Infinity and NaN have no JSON text: writing them is refused, not turned into null.
  for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    XpPoints xp;
    // Narrowing to float keeps infinity infinite and NaN a NaN, so the float member meets the same
    // two cases as the member below.
    xp.avg = float(bad);
    EXPECT_THROW(toJsonText(xp), rinkshot::JsonError);
    XPLeaderboard lb;
    // The minus sign adds negative infinity to the values tried; a negated NaN is still NaN.
    lb.total_xp = -bad;
    EXPECT_THROW(toJsonText(lb), rinkshot::JsonError);
  }
}

// ---- the backend records ----

TEST(BackendRecords, RequestBodiesLeaveOutNoneMembers) {
  ResourceBucketData bucket;
  bucket.event_type = "coins";
  EXPECT_EQ(toJsonText(bucket), R"({"event_type":"coins"})");
  // The content is JSON kept as plain text, so it is written as a string with its quotes escaped
  // and not as a nested object.
  bucket.content = "{\"n\":1}";
  EXPECT_EQ(toJsonText(bucket), R"({"event_type":"coins","content":"{\"n\":1}"})");
  EXPECT_EQ(toJsonText(DeleteIdentifier{}), "{}");
  EXPECT_EQ(toJsonText(ProtoBufData{"CgJVRRAq"}), R"({"data":"CgJVRRAq"})");
  XpPoints figures;
  figures.avg = 0.1f;  // written as the single-precision value reads, not 0.10000000149
  EXPECT_EQ(toJsonText(figures), R"({"highest":0,"lowest":0,"avg":0.1,"total":0})");
  // Numbers and booleans are always written.
  EXPECT_EQ(toJsonText(ClaimableReward{}), R"({"statusCode":0,"data":false,"success":false})");
}

TEST(BackendRecords, ResponsesParseByKeyWithTheirWidths) {
  // 5000000000 and 6000000000 lie above the 32-bit limit of 2147483647, so they show that list
  // entries hold 64-bit scores. The unknown "extra" key is skipped.
  auto lb = fromJsonText(R"({"status": 200, "extra": true, "payload": {
      "id": "g", "data": [{"rank": 1, "highes_score": 5000000000, "player_name": "A",
                           "total_score": 6000000000}],
      "myRanking": {"rank": 3, "highes_score": 7, "image_url": "u"}}})",
                         std::type_identity<Leaderboard>{});
  ASSERT_TRUE(lb && lb->payload);
  EXPECT_EQ(lb->status, 200);
  EXPECT_FALSE(lb->message.has_value());
  ASSERT_TRUE(lb->payload->data);
  EXPECT_EQ(lb->payload->data->at(0).highes_score, 5000000000LL);
  EXPECT_FALSE(lb->payload->data->at(0).player_id.has_value());
  EXPECT_EQ(lb->payload->myRanking->rank, 3);
  EXPECT_EQ(lb->payload->myRanking->image_url, "u");
  // The player's own entry is 32-bit.
  EXPECT_THROW(fromJsonText(R"({"payload": {"myRanking": {"highes_score": 5000000000}}})",
                            std::type_identity<Leaderboard>{}),
               rinkshot::JsonError);

  auto page = fromJsonText(R"({"payload": [], "nextPageCursor": null})",
                           std::type_identity<ClaimedRewardData>{});
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->payload.has_value());  // empty, not none
  EXPECT_TRUE(page->payload->empty());
  EXPECT_FALSE(page->nextPageCursor.has_value());

  // "lowest" and "total" are missing from xp_points and default_leaderboard is missing from the
  // payload. A partial answer still parses, and what is missing keeps its default or stays none.
  auto stats = fromJsonText(R"({"payload": {"xp_points": {"highest": 9, "avg": 2.5}}})",
                            std::type_identity<PlayerGameStats>{});
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->payload().xp_points().highest, 9);
  EXPECT_FLOAT_EQ(stats->payload().xp_points().avg, 2.5f);
  EXPECT_FALSE(stats->payload().default_leaderboard.has_value());
}

TEST(BackendRecords, PlayerStatsWithoutPayloadAnswerEmptyFiguresAndKeepThem) {
  auto stats = fromJsonText(R"({"status": 200, "message": "ok"})",
                            std::type_identity<PlayerGameStats>{});
  ASSERT_TRUE(stats);
  // payload() and xp_points() return references into the record. With nothing parsed they have to
  // create the empty part once and return that same object afterwards, or figures written through
  // a reference would be lost.
  Payload& first = stats->payload();
  XpPoints& xp = first.xp_points();
  EXPECT_EQ(xp.highest, 0);
  EXPECT_EQ(xp.lowest, 0);
  EXPECT_EQ(xp.avg, 0.0f);
  EXPECT_EQ(xp.total, 0);
  EXPECT_EQ(&stats->payload(), &first);
  EXPECT_EQ(&stats->payload().xp_points(), &xp);
  // The write goes through the reference taken earlier and is read back by a fresh chain of calls,
  // so both must reach one object.
  xp.total = 4;
  EXPECT_EQ(stats->payload().xp_points().total, 4);
}

TEST(BackendRecords, RewardTextForm) {
  RewardData r;
  // Just the id is set. Members that are none print as empty text, which leaves two spaces in a
  // row in the expected string.
  r._id = "ID7";
  EXPECT_EQ(r.ToString(),
            "doct_id:  name:  id: ID7 image_url:  asset_url:  asset_type: ");
  r.doc_id = "d";
  // The image_url label shows image_medium. Setting each member to a different letter makes a
  // mix-up between two of them visible.
  r.name = "n";
  r.image_medium = "m";
  r.asset_url = "a";
  r.asset_type = "t";
  r.code = "not shown";
  EXPECT_EQ(r.ToString(), "doct_id: d name: n id: ID7 image_url: m asset_url: a asset_type: t");
}

// ---- addresses ----

class ConfigTest : public ::testing::Test {
 protected:
  // The configuration is static and outlives a test, so it is set before each test and put back
  // afterwards. No environment is selected here; the tests start from prod because TearDown leaves
  // it that way.
  void SetUp() override { GamingAPIConfig::Configure(peers::BackendPeer::settings("k")); }
  void TearDown() override {
    // Configure keeps the selected environment, so resetting the settings alone would leave a
    // later test on staging.
    GamingAPIConfig::ChangeEnvironment(ENV::prod);
    GamingAPIConfig::Configure(BackendSettings{});
  }
};

TEST_F(ConfigTest, AddressesFollowTheEnvironment) {
  struct Case {
    const char* name;
    // A function and not a finished string: the same table runs once for prod and twice for
    // staging, and the address has to be built anew from the environment in force at that moment.
    std::function<std::string()> build;
    const char* prod;
    const char* staging;
  } cases[] = {
      {"sso", GamingAPIConfig::SsoBaseUrl, "https://sso.rinkshot-prod.test",
       "https://sso.rinkshot-staging.test"},
      {"init", GamingAPIConfig::InitializeCallURL,
       "https://gaming-api.rinkshot-prod.test/api/initial-call",
       "https://gaming-api.rinkshot-staging.test/api/initial-call"},
      {"events", GamingAPIConfig::EventLogURLProtoBuff,
       "https://gaming-api.rinkshot-prod.test/api/v3/events",
       "https://gaming-api.rinkshot-staging.test/api/v3/events"},
      {"ranking", GamingAPIConfig::GetRanking,
       "https://gaming-api.rinkshot-prod.test/api/gaming-leaderboard",
       "https://gaming-api.rinkshot-staging.test/api/gaming-leaderboard"},
      {"info", GamingAPIConfig::GameInfoUrl, "https://gaming-api.rinkshot-prod.test/api/info",
       "https://gaming-api.rinkshot-staging.test/api/info"},
      {"player", GamingAPIConfig::PlayerGameInfoUrl,
       "https://gaming-api.rinkshot-prod.test/api/player-info",
       "https://gaming-api.rinkshot-staging.test/api/player-info"},
      {"bucket", GamingAPIConfig::SetResourceApiLink,
       "https://gaming-api.rinkshot-prod.test/api/resource-bucket",
       "https://gaming-api.rinkshot-staging.test/api/resource-bucket"},
      {"resource", [] { return GamingAPIConfig::GetResourceLinkFor("coins"); },
       "https://gaming-api.rinkshot-prod.test/api/resource-bucket?event_type=coins",
       "https://gaming-api.rinkshot-staging.test/api/resource-bucket?event_type=coins"},
      {"delete", GamingAPIConfig::DeleteAccountAPI,
       "https://profile-api.rinkshot-prod.test/profile/delete-account",
       "https://profile-api.rinkshot-staging.test/profile/delete-account"},
      {"status", GamingAPIConfig::ClaimAbleRewardStatusUrl,
       "https://dashboard-api.rinkshot-prod.test/v1/reward/status",
       "https://dashboard-api.rinkshot-staging.test/v1/reward/status"},
      {"claimed", [] { return GamingAPIConfig::GetClaimedRewardListUrl("Android", 10, std::nullopt); },
       "https://dashboard-api.rinkshot-prod.test/v1/reward/claimedRewardList?platform=Android&limit=10",
       "https://dashboard-api.rinkshot-staging.test/v1/reward/claimedRewardList?platform=Android&limit=10"},
      {"tournament", [] { return GamingAPIConfig::GetTournamentClaimedRewardStatus("Android", "t1"); },
       "https://dashboard-api.rinkshot-prod.test/v1/reward/userClaimedRewardCheck?platform=Android&tournament_id=t1",
       "https://dashboard-api.rinkshot-staging.test/v1/reward/userClaimedRewardCheck?platform=Android&tournament_id=t1"},
      {"claim page", GamingAPIConfig::DashboardClaimUrl, "https://dashboard.rinkshot-prod.test/claim",
       "https://dashboard.rinkshot-staging.test/claim"},
      {"xp board", GamingAPIConfig::XPLeaderboardLink,
       "https://ledger.rinkshot-prod.test/global-leaderboard",
       "https://ledger.rinkshot-staging.test/global-leaderboard"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.build(), c.prod) << c.name;
  // Set before the environment changes and read back after it, to show that switching environments
  // leaves the device id alone.
  GamingAPIConfig::GUID("device-1");
  GamingAPIConfig::ChangeEnvironment(ENV::staging);
  for (const auto& c : cases) EXPECT_EQ(c.build(), c.staging) << c.name;
  // Out of range: the environment stays staging.
  GamingAPIConfig::ChangeEnvironment(static_cast<ENV>(7));
  for (const auto& c : cases) EXPECT_EQ(c.build(), c.staging) << c.name;
  EXPECT_EQ(GamingAPIConfig::GUID(), "device-1");
  GamingAPIConfig::ChangeEnvironment(ENV::prod);
  // _env holds the domain label from the settings, not the name of the enumerator, and follows
  // each change of environment.
  EXPECT_EQ(GamingAPIConfig::_env, "rinkshot-prod");
  EXPECT_EQ(GamingAPIConfig::Version(), "1.0.7");
  EXPECT_STREQ(GamingAPIConfig::tessraUid, "tessrauid");
}

TEST_F(ConfigTest, QueryValuesFromOutsideAreEscaped) {
  const std::string base = "https://dashboard-api.rinkshot-prod.test/v1/reward/claimedRewardList";
  // An empty cursor is not the same as none: the parameter is still sent, with nothing after the
  // equals sign. With nullopt, as in the next call, it is left out.
  EXPECT_EQ(GamingAPIConfig::GetClaimedRewardListUrl("Android", 10, ""),
            base + "?platform=Android&limit=10&nextPageCursor=");
  // Unescaped, "&x=1" would start a parameter of its own. Space, & and = become %20, %26 and %3D.
  // The limit is passed on as given, even when negative.
  EXPECT_EQ(GamingAPIConfig::GetClaimedRewardListUrl("And roid&x=1", -5, std::nullopt),
            base + "?platform=And%20roid%26x%3D1&limit=-5");
  EXPECT_EQ(GamingAPIConfig::GetResourceLinkFor("a/b?c"),
            "https://gaming-api.rinkshot-prod.test/api/resource-bucket?event_type=a%2Fb%3Fc");

  // A cursor goes back as the backend sent it: escapes it already holds stay, and
  // only what a query value can't hold is encoded.
  struct Case {
    // A percent sign counts as an escape when two hex digits follow it. In "%%41" the first one is
    // followed by another percent sign and becomes %25, while %41 stays. "%2" is too short and
    // "%zz" isn't hex, so both get their percent sign encoded. The case of the hex digits in %2a
    // is kept.
    const char* cursor;
    const char* sent;
  } cases[] = {
      {"after #3 & more", "after%20%233%20%26%20more"},
      {"after%232", "after%232"},
      {"after%2a%2B", "after%2a%2B"},
      {"a%23b c", "a%23b%20c"},
      {"100%", "100%25"},
      {"%2", "%252"},
      {"%zz", "%25zz"},
      {"%%41", "%25%41"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GamingAPIConfig::GetClaimedRewardListUrl("Android", 10, c.cursor),
              base + "?platform=Android&limit=10&nextPageCursor=" + c.sent)
        << c.cursor;
}

TEST_F(ConfigTest, NewSettingsKeepTheSelectedEnvironment) {
  GamingAPIConfig::ChangeEnvironment(ENV::staging);
  auto other = peers::BackendPeer::settings("k");
  other.stagingDomain = "qa";
  other.prodDomain = "live";
  // Configured while staging is selected, so the new staging label must take effect at once,
  // without another ChangeEnvironment. The distinct prod label "live" would show up if Configure
  // fell back to prod.
  GamingAPIConfig::Configure(other);
  EXPECT_EQ(GamingAPIConfig::_env, "qa");
  EXPECT_EQ(GamingAPIConfig::GameInfoUrl(), "https://gaming-api.qa.test/api/info");
  GamingAPIConfig::ChangeEnvironment(ENV::prod);
  GamingAPIConfig::Configure(peers::BackendPeer::settings("k"));
  EXPECT_EQ(GamingAPIConfig::GameInfoUrl(), "https://gaming-api.rinkshot-prod.test/api/info");
}

TEST(BackendSettingsTest, AMissingOrMalformedFieldIsNamed) {
  // The valid JSON comes from toJson, so this also checks that settings survive being written and
  // read. It is the base that every case below breaks in one place.
  const json good = peers::BackendPeer::settings("k").toJson();
  auto parsed = BackendSettings::fromJson(good);
  EXPECT_EQ(parsed.prodDomain, "rinkshot-prod");
  EXPECT_EQ(parsed.ledgerHost, "ledger");
  EXPECT_EQ(parsed.gameKey, "k");

  struct Case {
    const char* pointer;
    // Since null means removal here, this table can't try a field that is present and null; a null
    // from the settings file is covered in the next test.
    json value;  // null: remove the field
    const char* message;
  } cases[] = {
      {"/domainLabels/staging", nullptr, "backend.domainLabels.staging: missing"},
      {"/domainLabels/prod", "bad label!", "backend.domainLabels.prod: must be a host label"},
      {"/domainLabels", "x", "backend.domainLabels: must be an object"},
      {"/topLevelDomain", "test", "backend.topLevelDomain: must be a dot"},
      {"/topLevelDomain", ".", "backend.topLevelDomain: must be a dot"},
      {"/hostLabels/ledger", nullptr, "backend.hostLabels.ledger: missing"},
      {"/hostLabels/gamingApi", 5, "backend.hostLabels.gamingApi: must be a string"},
      {"/hostLabels/identity", "-sso", "backend.hostLabels.identity: must be a host label"},
      {"/gameKey", 1, "backend.gameKey: must be a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pointer);
    // A fresh copy per case, so that the damage done by one row doesn't carry over to the next.
    json j = good;
    json::json_pointer p(c.pointer);
    // A key is erased through the object that holds it. For /hostLabels/ledger the parent pointer
    // is /hostLabels and back() is "ledger".
    if (c.value.is_null())
      j[p.parent_pointer()].erase(p.back());
    else
      j[p] = c.value;
    // Reaching ADD_FAILURE means the bad value was taken. An exception of another type isn't
    // caught here and fails the test as well.
    try {
      BackendSettings::fromJson(j);
      ADD_FAILURE() << "accepted";
    } catch (const SettingsError& e) {
      // rfind with start position 0 can match only at the beginning, so this is a prefix test: the
      // message must open with the field's path and the complaint, and may go on after that.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
  // A game key is optional.
  json j = good;
  j.erase("gameKey");
  EXPECT_EQ(BackendSettings::fromJson(j).gameKey, "");
}

TEST(BackendSettingsTest, TheSettingsFileOverridesTheDefaults) {
  // Only the staging label and the key are given. Objects are merged key by key with the defaults,
  // so prod inside the same domainLabels object must still have its default value.
  engine::Settings::loadText(R"({"backend": {"domainLabels": {"staging": "qa"}, "gameKey": "g"}})");
  auto s = BackendSettings::fromSettingsFile();
  EXPECT_EQ(s.stagingDomain, "qa");
  EXPECT_EQ(s.prodDomain, BackendSettings{}.prodDomain);
  EXPECT_EQ(s.gameKey, "g");
  // Null in the file removes a field the game can't do without.
  engine::Settings::loadText(R"({"backend": {"hostLabels": {"ledger": null}}})");
  try {
    BackendSettings::fromSettingsFile();
    ADD_FAILURE() << "accepted";
  } catch (const engine::SettingsError& e) {
    EXPECT_STREQ(e.what(), "backend.hostLabels.ledger: missing");
  }
  // The loaded text is global state. Without this, later tests would read settings whose ledger
  // label is null.
  engine::Settings::reset();
}

// ---- the cache ----

class CacheTest : public testing_support::EngineFixture {
 protected:
  // The cache is static and shared by all tests in the process, so it is emptied on both sides of
  // each test.
  void SetUp() override { GameApiDataManager::ResetForTests(); }
  void TearDown() override {
    GameApiDataManager::ResetForTests();
    EngineFixture::TearDown();
  }
  static ClaimedRewardData page(std::vector<std::string> ids) {
    ClaimedRewardData p;
    // The payload is created before the loop, so page({}) has an empty list while
    // ClaimedRewardData{} has none. The arrival-order test needs both kinds.
    p.payload.emplace();
    for (auto& id : ids) {
      RewardData r;
      r._id = id;
      p.payload->push_back(r);
    }
    return p;
  }
};

TEST_F(CacheTest, GameInformationValuesAreEmptyUntilItArrives) {
  // Reads the four values anew on each call, so one comparison covers them all at every stage of
  // the test.
  auto all = [] {
    return std::vector<std::string>{GameApiDataManager::GameDataPlatforms(),
                                    GameApiDataManager::GameThumbnail(),
                                    GameApiDataManager::GameInfoXPGeneratedType(),
                                    GameApiDataManager::GameInfoDefaultLeaderboardType()};
  };
  EXPECT_EQ(all(), std::vector<std::string>(4, ""));
  // With no game information the id is an empty string. Once a payload without an id is stored it
  // is none, as checked further down, so a caller can tell the two apart.
  EXPECT_EQ(GameApiDataManager::GameId(), "");

  GameApiDataManager::GameInfo(GameInfo{});  // no payload counts as nothing
  EXPECT_EQ(all(), std::vector<std::string>(4, ""));
  EXPECT_EQ(GameApiDataManager::GameId(), "");

  GameInfo info;
  info.payload.emplace();
  info.payload->platform = "Android";
  info.payload->thumbnail = "t.png";
  info.payload->xp_generated_type = "xp";
  info.payload->default_leaderboard_type = "";
  GameApiDataManager::GameInfo(info);
  EXPECT_EQ(all(), (std::vector<std::string>{"Android", "t.png", "xp", ""}));
  // A payload without id answers none, not "".
  EXPECT_EQ(GameApiDataManager::GameId(), std::nullopt);
  info.payload->id = "g1";
  GameApiDataManager::GameInfo(info);
  EXPECT_EQ(GameApiDataManager::GameId(), "g1");
}

TEST_F(CacheTest, EmptySlotsCreateOneRecordAndKeepIt) {
  // Asking for an empty slot fills it. Comparing addresses shows that the second call finds the
  // first record and doesn't make another, so changes made through the reference are kept.
  PlayerGameStats& stats = GameApiDataManager::PlayerGameInfo();
  EXPECT_EQ(&GameApiDataManager::PlayerGameInfo(), &stats);
  Leaderboard& lb = GameApiDataManager::Leaderboard();
  EXPECT_EQ(&GameApiDataManager::Leaderboard(), &lb);
  EXPECT_FALSE(lb.payload.has_value());
  XPLeaderboardData& xp = GameApiDataManager::XPLeaderboardData();
  EXPECT_EQ(&GameApiDataManager::XPLeaderboardData(), &xp);

  PlayerGameStats replaced;
  replaced.status = 7;
  // The overload that takes a record replaces what the slot holds. The value is read through a new
  // call, not through the reference taken above.
  GameApiDataManager::PlayerGameInfo(replaced);
  EXPECT_EQ(GameApiDataManager::PlayerGameInfo().status, 7);
}

TEST_F(CacheTest, RewardPagesAreKeptInArrivalOrder) {
  // A page number outside the stored range gives a null pointer, never an exception, so callers
  // have to check before use.
  EXPECT_EQ(GameApiDataManager::GetClaimRewardByPage(0), nullptr);
  GameApiDataManager::ClaimedRewardData(page({"a1", "a2"}));
  GameApiDataManager::ClaimedRewardData(page({}));  // empty: ignored
  GameApiDataManager::ClaimedRewardData(ClaimedRewardData{});  // no payload: ignored
  // The two ignored pages take no number, which makes this page 1 and not page 3. Index 2 is then
  // one past the end.
  GameApiDataManager::ClaimedRewardData(page({"b1"}));

  EXPECT_EQ(GameApiDataManager::GetClaimRewardByPage(2), nullptr);
  EXPECT_EQ(GameApiDataManager::GetClaimRewardByPage(-1), nullptr);
  auto* second = GameApiDataManager::GetClaimRewardByPage(1);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->size(), 1u);
  EXPECT_EQ((*second)[0]._id, "b1");
  // The stored list itself, not a copy.
  EXPECT_EQ(GameApiDataManager::GetClaimRewardByPage(1), second);
  EXPECT_EQ(GameApiDataManager::GetClaimRewardByPage(0)->at(1)._id, "a2");
}

TEST_F(CacheTest, AHandedOutPageStaysValidWhileMorePagesArrive) {
  GameApiDataManager::ClaimedRewardData(page({"first"}));
  std::vector<RewardData>* first = GameApiDataManager::GetClaimRewardByPage(0);
  ASSERT_NE(first, nullptr);
  // Two hundred additions are enough to make a growing vector move its elements many times. The
  // page pointer taken above must survive that, so the storage has to keep stored pages at fixed
  // addresses.
  for (int i = 0; i < 200; ++i) GameApiDataManager::ClaimedRewardData(page({"p" + std::to_string(i)}));
  EXPECT_EQ(GameApiDataManager::GetClaimRewardByPage(0), first);
  ASSERT_EQ(first->size(), 1u);
  EXPECT_EQ(first->at(0)._id, "first");
  // "first" is page 0 and "p0" is page 1, so "p199" is page 200.
  EXPECT_EQ(GameApiDataManager::GetClaimRewardByPage(200)->at(0)._id, "p199");
}

// ---- the event message ----

std::string hex(const std::string& bytes) {
  std::string out;
  // Room for two hex digits, the space and the terminating zero.
  char buf[4];
  // The bytes are read as unsigned. Where char is signed, a byte such as 0x80 would become a
  // negative int and print as FFFFFF80.
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  // Drops the space after the last byte. The check is needed because pop_back on an empty string
  // is undefined.
  if (!out.empty()) out.pop_back();
  return out;
}

TEST(EventMessage, TheFileDescriptorNamesTheMessageAndItsFields) {
  const auto* file = EventuidReflection::Descriptor();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->name(), "eventuid.proto");
  // Without a package the full name of the message is plain EventData, the name given to protoc's
  // decode option further down.
  EXPECT_EQ(file->package(), "");
  ASSERT_EQ(file->message_type_count(), 1);
  const auto* m = file->message_type(0);
  EXPECT_EQ(m->name(), "EventData");
  const char* names[] = {"event_type", "score", "trans_id", "attr_data"};
  // Field numbers start at 1 and the array at 0. The numbers are what travels in the encoded
  // bytes, so a number that moved to another field would change the meaning of events.
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(m->FindFieldByNumber(n)->name(), names[n - 1]);
  EXPECT_TRUE(m->FindFieldByNumber(4)->is_map());
}

TEST(EventMessage, EncodesInFieldOrderWithoutDefaults) {
  EventData e;
  e.set_event_type("UE");
  e.set_score(42);
  // 0A is field 1 with a length (1 * 8 + 2), 02 the length and 55 45 the letters UE. 10 is field 2
  // as a varint (2 * 8 + 0) and 2A is 42.
  EXPECT_EQ(hex(e.SerializeAsString()), "0A 02 55 45 10 2A");

  EventData zero;
  zero.set_event_type("coin");
  // Setting a score of 0 looks the same on the wire as not setting it: no byte for field 2
  // appears, and a reader gets 0 as the default.
  zero.set_score(0);
  EXPECT_EQ(hex(zero.SerializeAsString()), "0A 04 63 6F 69 6E");

  // The event type is unset, so the bytes begin with field 2. The map entry is a nested message of
  // ten bytes: six for the key "data" with its tag and length, four for "{}".
  EventData attrs;
  attrs.set_score(1);
  (*attrs.mutable_attr_data())["data"] = "{}";
  // field 2 = 1; field 4 { field 1 "data", field 2 "{}" }
  EXPECT_EQ(hex(attrs.SerializeAsString()), "10 01 22 0A 0A 04 64 61 74 61 12 02 7B 7D");
}

// ---- the reference backend over HTTPS ----

class BackendTest : public testing_support::EngineFixture {
 protected:
  // One server for the whole suite, since it is started once and shared. What a test stores there
  // can still be present in the next, which is why the tests use tokens of their own.
  static void SetUpTestSuite() { peer_ = std::make_unique<peers::BackendPeer>("game-key-1"); }
  static void TearDownTestSuite() { peer_.reset(); }
  void SetUp() override {
    // Done for every test because the engine and the configuration are put back after each one.
    // The request log is cleared so that tests look at their own traffic.
    peer().connect(eng());
    peer().clearRequests();
    GameApiDataManager::ResetForTests();
  }
  void TearDown() override {
    GameApiDataManager::ResetForTests();
    // As in ConfigTest, the environment has to be reset on its own because Configure keeps the
    // selection.
    GamingAPIConfig::ChangeEnvironment(ENV::prod);
    GamingAPIConfig::Configure(BackendSettings{});
    EngineFixture::TearDown();
  }
  static peers::BackendPeer& peer() { return *peer_; }

  template <class T>
  std::optional<T> get(const std::string& url, const HttpClientUtility::Dictionary& headers) {
    auto op = HttpClientUtility::Get<T>(url, headers);
    // The request makes progress while the engine is pumped, so waiting has to go through
    // pumpUntil. EXPECT is used because the ASSERT macros can't be used in a function that returns
    // a value.
    EXPECT_TRUE(peers::pumpUntil(eng(), [&] { return op->isDone(); }));
    return op->result();
  }
  // Status and body of a finished request, through the timed-sequence form.
  std::pair<long, std::string> post(const std::string& url, HttpClientUtility::Dictionary headers,
                                    HttpClientUtility::Body body) {
    auto& host = eng().createObject("poster").addComponent<Host>();
    // Stays empty until the callback runs, which is the signal the pump waits for. An HTTP error
    // is still an answer and fills it too.
    std::optional<std::pair<long, std::string>> out;
    host.startSequence(HttpClientUtility::PostCallbackWithHeaders(
        url, std::move(headers), [&](engine::HttpRequest& r) { out.emplace(r.responseCode(), r.text()); },
        std::move(body)));
    EXPECT_TRUE(peers::pumpUntil(eng(), [&] { return out.has_value(); }));
    // If no answer came, the status is 0, which matches none of the statuses the tests expect.
    return out.value_or(std::pair<long, std::string>{0, ""});
  }
  HttpClientUtility::Dictionary full(const std::string& token) const {
    HttpClientUtility::Dictionary h;
    // An empty token leaves the header out altogether. That is a different case from "Bearer "
    // with nothing behind it: the first is accepted as a call without login, the second is refused
    // with 401.
    if (!token.empty()) h.emplace_back("Authorization", "Bearer " + token);
    h.insert(h.end(), {{"key", peer().gameKey()}, {"device_id", "device-7"},
                       {"platform", "LinuxPlayer"}, {"version", GamingAPIConfig::Version()}});
    return h;
  }
  long event(const std::string& token, const std::string& type, int score) {
    EventData e;
    e.set_event_type(type);
    e.set_score(score);
    // Counts up before use, so the first event of a test is t-1 and no two events within a test
    // share an id.
    e.set_trans_id("t-" + std::to_string(++events_));
    return post(GamingAPIConfig::EventLogURLProtoBuff(), full(token),
                ProtoBufData{peers::base64(e.SerializeAsString())})
        .first;
  }

  struct Host : engine::Component {};

 private:
  static std::unique_ptr<peers::BackendPeer> peer_;
  // Starts again at 0 for each test, because the framework builds a new fixture object each time.
  // The check for "t-1" below depends on that.
  int events_ = 0;
};

std::unique_ptr<peers::BackendPeer> BackendTest::peer_;

TEST_F(BackendTest, AnEventIsStoredAndDecodesWithProtoc) {
  EXPECT_EQ(event("", "UE", 42), 200);
  auto stored = peer().events();
  ASSERT_FALSE(stored.empty());
  // The event just sent is the newest, so taking the last entry works whatever was stored before
  // it.
  auto last = stored.back();
  EXPECT_EQ(last["event_type"], "UE");
  EXPECT_EQ(last["device_id"], "device-7");
  EXPECT_EQ(last["player"], "");  // sent without a login

  // The stored bytes, read back by protoc itself.
  std::string raw;
  {
    // The peer hands the bytes over in Base64; decode them with the shell's tools.
    std::string file = peer().dir() + "/event.bin";
    // printf with %s adds no newline and interprets nothing in the text. Base64 has no quote
    // characters, so the single quotes around it hold.
    ASSERT_EQ(peers::run("printf '%s' '" + last["raw"].get<std::string>() + "' | base64 -d > '" +
                         file + "'"),
              0);
    // protoc reads one bare message from standard input and prints it in text form, so the stored
    // bytes must have no length or other framing in front.
    ASSERT_EQ(peers::run(std::string(PROTOC_PATH) + " --decode=EventData -I '" + PROTO_DIR +
                             "' eventuid.proto < '" + file + "'",
                         &raw),
              0);
  }
  EXPECT_NE(raw.find("event_type: \"UE\""), std::string::npos) << raw;
  EXPECT_NE(raw.find("score: 42"), std::string::npos) << raw;
  EXPECT_NE(raw.find("trans_id: \"t-1\""), std::string::npos) << raw;
}

// An unsigned JWT whose exp is that many seconds from now.
std::string jwtExpiring(long long seconds) {
  // exp counts seconds since the Unix epoch, hence the system clock. A negative argument gives a
  // token that has already expired.
  auto exp = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count() +
             seconds;
  // JWT parts use the URL form of Base64: padding is dropped, + becomes - and / becomes _.
  auto url = [](std::string b) {
    while (!b.empty() && b.back() == '=') b.pop_back();
    for (auto& c : b) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return b;
  };
  // Header, claims and signature, joined by dots. The third part is filler text, as the header
  // names "none" as the algorithm.
  return url(peers::base64(R"({"alg":"none"})")) + "." +
         url(peers::base64(json{{"sub", "jwt-user"}, {"exp", exp}}.dump())) + ".sig";
}

TEST_F(BackendTest, HeaderSetsAreChecked) {
  struct Case {
    const char* name;
    // The rows keep four answers apart: 400 for a missing header, 403 for a key that is present
    // but wrong, 401 for a bearer token that is empty or expired, and 200 otherwise. The token
    // "tok" isn't a JWT, has no exp to check and is accepted.
    HttpClientUtility::Dictionary headers;
    long status;
  } cases[] = {
      {"full set", full(""), 200},
      {"full set with a login", full("tok"), 200},
      {"no game key", {{"device_id", "d"}, {"platform", "p"}, {"version", "v"}}, 400},
      {"wrong game key", {{"key", "nope"}, {"device_id", "d"}, {"platform", "p"}, {"version", "v"}}, 403},
      {"no device id", {{"key", peer().gameKey()}, {"platform", "p"}, {"version", "v"}}, 400},
      {"empty bearer", {{"Authorization", "Bearer "}, {"key", peer().gameKey()}, {"device_id", "d"},
                        {"platform", "p"}, {"version", "v"}}, 401},
      // Access tokens that are JWTs are refused once their exp has passed.
      {"expired token", full(jwtExpiring(-5)), 401},
      {"live token", full(jwtExpiring(300)), 200},
  };
  for (const auto& c : cases)
    EXPECT_EQ(post(GamingAPIConfig::InitializeCallURL(), c.headers, nullptr).first, c.status) << c.name;

  // The game information wants the key only; without the JSON type nothing is answered.
  auto info = get<GameInfo>(GamingAPIConfig::GameInfoUrl(), {{"key", peer().gameKey()}});
  ASSERT_TRUE(info && info->payload);
  EXPECT_EQ(info->payload->xp_generated_type, "xp");
  EXPECT_EQ(info->payload->default_leaderboard_type, "score");
  EXPECT_EQ(info->payload->platform, "Android");
  // Built by hand instead of through HttpClientUtility::Get, with the key as the one header set
  // here. Address and key are those of the call that just succeeded, so the 415 comes down to the
  // content type.
  auto plain = std::make_shared<engine::HttpRequest>("GET", GamingAPIConfig::GameInfoUrl());
  plain->setRequestHeader("key", peer().gameKey());
  plain->send();
  ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return plain->isDone(); }));
  EXPECT_EQ(plain->responseCode(), 415);
}

// Input the reference backend cannot keep or read back is refused with 400, and it
// keeps answering afterwards.
TEST_F(BackendTest, InputItCannotKeepIsRefusedAndItGoesOnAnswering) {
  // A plain HTTP client is used here, so raw header bytes can be sent as they are. It connects to
  // the loopback address, and the Host header names the service that is meant. The server
  // certificate is checked against the peer's own CA file.
  httplib::SSLClient cli("127.0.0.1", peer().port());
  cli.set_ca_cert_path(peer().caFile().c_str());
  cli.enable_server_certificate_verification(true);
  auto hostOf = [](const std::string& url) {
    auto start = url.find("://") + 3;
    return url.substr(start, url.find('/', start) - start);
  };
  auto pathOf = [](const std::string& url) { return url.substr(url.find('/', url.find("://") + 3)); };
  const std::string init = GamingAPIConfig::InitializeCallURL();
  httplib::Headers good = {{"Host", hostOf(init)},       {"key", peer().gameKey()},
                           {"device_id", "device-7"},    {"platform", "LinuxPlayer"},
                           {"version", GamingAPIConfig::Version()}};
  auto with = [&](const char* name, std::string value) {
    httplib::Headers h = good;
    // The header map can hold a name more than once, so the old value must go first or both would
    // be sent.
    h.erase(name);
    h.emplace(name, std::move(value));
    return h;
  };
  const std::string rewards = GamingAPIConfig::GetClaimedRewardListUrl("Android", 2, std::nullopt);
  httplib::Headers rewardHeaders = {{"Host", hostOf(rewards)}, {"Authorization", "Bearer reward-token"},
                                    {"Content-Type", "application/json"}};
  // The cases call their requests later, from the loop, so each one is followed by its own check
  // that the server still works.
  struct Case {
    const char* name;
    std::function<httplib::Result()> send;
  } cases[] = {
      {"a device id that is not UTF-8",
       [&] { return cli.Post(pathOf(init), with("device_id", "dev\xff\xfe"), "{}", "application/json"); }},
      {"a header that is not UTF-8",
       [&] { return cli.Post(pathOf(init), with("version", "1.\xc0\xaf"), "{}", "application/json"); }},
      {"a cursor of 23 digits",
       [&] {
         // Twenty-three digits don't fit a 64-bit integer, which has at most twenty. The text is
         // encoded first so that # and & stay part of the cursor and the server sees the whole
         // number.
         return cli.Get(pathOf(rewards) + "&nextPageCursor=" +
                            httplib::detail::encode_query_param("after #12345678901234567890123 & more"),
                        rewardHeaders);
       }},
      {"a wait of 99999999999 ms",
       [&] { return cli.Post("/_control/faults", R"({"kind": "wait", "ms": 99999999999})", "application/json"); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = c.send();
    // A broken connection gives no result at all. This keeps a server that died apart from one
    // that answered with a wrong status.
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << res->body;
    // The read-back endpoints still answer, and an ordinary call still works.
    EXPECT_NO_THROW(peer().requests());
    EXPECT_NO_THROW(peer().events());
    // The same address with the good headers, so a 200 here shows that the refused input left
    // nothing behind that stops later calls.
    auto ok = cli.Post(pathOf(init), good, "{}", "application/json");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200) << ok->body;
  }
}

TEST_F(BackendTest, StagingAddressesReachTheSameServer) {
  GamingAPIConfig::ChangeEnvironment(ENV::staging);
  auto info = get<GameInfo>(GamingAPIConfig::GameInfoUrl(), {{"key", peer().gameKey()}});
  ASSERT_TRUE(info && info->payload);
  // The address in the request was a staging one and the single peer received it, so its log must
  // show the staging host name.
  EXPECT_EQ(peer().requests().back()["host"], "gaming-api.rinkshot-staging.test");
}

TEST_F(BackendTest, LeaderboardsAndStatisticsComeFromStoredEvents) {
  const std::string alice = "alice-token", bob = "bob-token";
  // Alice ends up with 100 xp from 60 and 40 and a single score of 900. Bob has 150 xp from one
  // event, a best score of 500 and a score total of 800. The expected figures below follow from
  // these.
  EXPECT_EQ(event(alice, "xp", 60), 200);
  EXPECT_EQ(event(alice, "xp", 40), 200);
  EXPECT_EQ(event(bob, "xp", 150), 200);
  EXPECT_EQ(event(alice, "score", 900), 200);
  EXPECT_EQ(event(bob, "score", 300), 200);
  EXPECT_EQ(event(bob, "score", 500), 200);

  // The leaderboards take the token itself, without a scheme word.
  auto xp = get<XPLeaderboardData>(GamingAPIConfig::XPLeaderboardLink(), {{"Authorization", alice}});
  ASSERT_TRUE(xp && xp->payload && xp->payload->leaderboard);
  // At least two, not exactly two, because the suite shares one server and other players may be
  // listed too.
  ASSERT_GE(xp->payload->leaderboard->size(), 2u);
  EXPECT_EQ(xp->payload->leaderboard->at(0).user_id, peer().playerOf(bob));
  EXPECT_EQ(xp->payload->leaderboard->at(0).total_xp, 150);
  EXPECT_EQ(xp->payload->leaderboard->at(1).total_xp, 100);
  EXPECT_EQ(xp->payload->user_rank, 2);

  auto info = get<GameInfo>(GamingAPIConfig::GameInfoUrl(), {{"key", peer().gameKey()}});
  ASSERT_TRUE(info && info->payload && info->payload->id);
  // The leaderboard address ends in the game's id, which the backend hands out with the game
  // information, so that call has to come first.
  auto board = get<Leaderboard>(GamingAPIConfig::GetRanking() + "/" + *info->payload->id,
                                {{"Authorization", bob}});
  ASSERT_TRUE(board && board->payload && board->payload->data && board->payload->myRanking);
  EXPECT_EQ(board->payload->data->at(0).highes_score, 900);
  // Bob's 500 stands behind Alice's 900. His highest and total scores differ, so swapping the two
  // members would show.
  EXPECT_EQ(board->payload->myRanking->rank, 2);
  EXPECT_EQ(board->payload->myRanking->highes_score, 500);
  EXPECT_EQ(board->payload->myRanking->total_score, 800);

  auto stats = get<PlayerGameStats>(GamingAPIConfig::PlayerGameInfoUrl(),
                                    {{"Authorization", "Bearer " + alice}, {"key", peer().gameKey()}});
  ASSERT_TRUE(stats);
  // Alice's two xp events give 60 as highest, 40 as lowest, 50 as average and 100 as total. Bob's
  // 150 must not be mixed in.
  EXPECT_EQ(stats->payload().xp_points().highest, 60);
  EXPECT_EQ(stats->payload().xp_points().lowest, 40);
  EXPECT_FLOAT_EQ(stats->payload().xp_points().avg, 50);
  EXPECT_EQ(stats->payload().xp_points().total, 100);
  ASSERT_TRUE(stats->payload().default_leaderboard);
  EXPECT_EQ(stats->payload().default_leaderboard->total, 900);

  // Statistics need a bearer token.
  auto anonymous = get<PlayerGameStats>(GamingAPIConfig::PlayerGameInfoUrl(),
                                        {{"Authorization", "Bearer "}, {"key", peer().gameKey()}});
  // A refused request still yields a record: the error body is parsed like any other and its
  // status member carries the 401.
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->status, 401);
}

TEST_F(BackendTest, ClaimedRewardsPageWithCursorsThatNeedEscaping) {
  const std::string token = "reward-token";
  json rewards = json::array();
  for (int i = 1; i <= 5; ++i)
    rewards.push_back({{"tournament_id", i == 2 ? "cup-2" : ""},
                       {"claimed", true},
                       {"reward", {{"_id", "r" + std::to_string(i)}, {"name", "Reward"}, {"level", i}}}});
  // Not claimed yet, so "waiting" must not turn up among the collected ids.
  rewards.push_back({{"claimed", false}, {"reward", {{"_id", "waiting"}}}});
  peer().addRewards(token, rewards);
  const HttpClientUtility::Dictionary bearer = {{"Authorization", "Bearer " + token}};

  // None for the first page. After that it holds what the backend sent last, and the view passed
  // to the address builder points into it.
  std::optional<std::string> cursor;
  std::vector<std::string> ids;
  std::vector<std::string> sentCursors;
  // Five claimed rewards at two per page make three pages. The limit of four ends the loop even if
  // the backend kept sending cursors, and the count of three below would then fail.
  for (int pageNo = 0; pageNo < 4; ++pageNo) {
    auto page = get<ClaimedRewardData>(
        GamingAPIConfig::GetClaimedRewardListUrl("Android", 2,
                                                 cursor ? std::optional<std::string_view>(*cursor)
                                                        : std::nullopt),
        bearer);
    ASSERT_TRUE(page && page->payload);
    auto q = peer().requests().back()["query"];
    // The dash marks a request without the parameter, to tell it from one that sent an empty
    // cursor.
    sentCursors.push_back(q.contains("nextPageCursor") ? q["nextPageCursor"].get<std::string>() : "-");
    GameApiDataManager::ClaimedRewardData(*page);
    for (auto& r : *page->payload) ids.push_back(r._id.value_or("?"));
    if (!page->nextPageCursor || page->nextPageCursor->empty()) break;
    cursor = page->nextPageCursor;
    // The cursors must really contain a space and an ampersand. Otherwise the test would pass
    // without any escaping being needed.
    EXPECT_NE(cursor->find(' '), std::string::npos);
    EXPECT_NE(cursor->find('&'), std::string::npos);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"r1", "r2", "r3", "r4", "r5"}));
  ASSERT_EQ(sentCursors.size(), 3u);
  EXPECT_EQ(sentCursors[0], "-");
  // Each cursor arrived exactly as the backend had sent it.
  EXPECT_NE(sentCursors[1].find(" & "), std::string::npos);
  // Pages were stored in the order they came, so page 2 is the third one and starts with the fifth
  // reward.
  EXPECT_EQ(GameApiDataManager::GetClaimRewardByPage(2)->at(0)._id, "r5");

  // A cursor of our own, with "&" and spaces, arrives intact.
  get<ClaimedRewardData>(GamingAPIConfig::GetClaimedRewardListUrl("And roid", 3, "a&b c=d e"), bearer);
  auto q = peer().requests().back()["query"];
  EXPECT_EQ(q["nextPageCursor"], "a&b c=d e");
  EXPECT_EQ(q["platform"], "And roid");
  EXPECT_EQ(q["limit"], "3");
  // Exactly platform, limit and cursor. An ampersand left unescaped would have split the cursor
  // and added a fourth parameter.
  EXPECT_EQ(q.size(), 3u);

  auto status = get<ClaimableReward>(GamingAPIConfig::ClaimAbleRewardStatusUrl(), bearer);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->data);
  // Bound to one tournament: a reward was claimed for cup-2 and none is stored for cup-3, so the
  // same player gets true for one and false for the other.
  auto cup2 = get<ClaimedRewardStatus>(
      GamingAPIConfig::GetTournamentClaimedRewardStatus("Android", "cup-2"), bearer);
  auto cup3 = get<ClaimedRewardStatus>(
      GamingAPIConfig::GetTournamentClaimedRewardStatus("Android", "cup-3"), bearer);
  ASSERT_TRUE(cup2 && cup3);
  EXPECT_TRUE(cup2->isRewardClaimed);
  EXPECT_FALSE(cup3->isRewardClaimed);
}

TEST_F(BackendTest, ResourceBucketsArePerPlayer) {
  auto headers = [&](const std::string& token) {
    return HttpClientUtility::Dictionary{{"Authorization", "Bearer " + token},
                                         {"key", peer().gameKey()}};
  };
  ResourceBucketData write;
  // The ampersand and spaces have to survive two ways of travelling: inside the JSON body when
  // writing and in the query when reading. Both must name the same bucket.
  write.event_type = "coins & gems";
  write.content = R"({"coins": 250})";
  EXPECT_EQ(post(GamingAPIConfig::SetResourceApiLink(), headers("p1"), write).first, 200);

  auto mine = get<GetResourceBucketData>(GamingAPIConfig::GetResourceLinkFor("coins & gems"),
                                         headers("p1"));
  ASSERT_TRUE(mine && mine->payload);
  // The content comes back as the exact text that was sent, including the space after the colon,
  // under the key resource_bucket.
  EXPECT_EQ(mine->payload->resource_bucket, R"({"coins": 250})");
  // The same bucket name asked for with another token. The 404 arrives in the record's status
  // member, and the payload is none.
  auto theirs = get<GetResourceBucketData>(GamingAPIConfig::GetResourceLinkFor("coins & gems"),
                                           headers("p2"));
  ASSERT_TRUE(theirs);
  EXPECT_EQ(theirs->status, 404);
  EXPECT_FALSE(theirs->payload.has_value());

  ResourceBucketData partial;
  // Content stays none and is left out of the body, which the backend refuses with 400.
  partial.event_type = "coins";
  EXPECT_EQ(post(GamingAPIConfig::SetResourceApiLink(), headers("p1"), partial).first, 400);
  // A complete body this time, so the missing login is the reason for the 401.
  EXPECT_EQ(post(GamingAPIConfig::SetResourceApiLink(), {{"key", peer().gameKey()}}, write).first,
            401);
}

TEST_F(BackendTest, AccountDeletionIsQueuedOnce) {
  DeleteIdentifier id;
  id.identifier = "Rinkshot";
  const HttpClientUtility::Dictionary bearer = {{"Authorization", "Bearer leaving-token"}};
  EXPECT_EQ(post(GamingAPIConfig::DeleteAccountAPI(), bearer, id).first, 200);
  // The same token again: the first deletion is already queued, so the repeat gives 409 and not a
  // second 200.
  EXPECT_EQ(post(GamingAPIConfig::DeleteAccountAPI(), bearer, id).first, 409);
  EXPECT_EQ(post(GamingAPIConfig::DeleteAccountAPI(), {}, id).first, 401);
  // A token that hasn't asked for deletion yet, so that the missing identifier gives the 400 and
  // the answer can't be the 409 for a repeat.
  EXPECT_EQ(post(GamingAPIConfig::DeleteAccountAPI(), {{"Authorization", "Bearer other"}},
                 DeleteIdentifier{})
                .first,
            400);
}

}  // namespace
