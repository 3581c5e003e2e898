// The sign-on client's records, token store and auth manager state machine.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SSO/AuthManager.h"
#include "SSO/AuthTokenInfo.h"
#include "SSO/SSODataManager.h"
#include "SSO/SSOLauncher.h"
#include "SSO/SSORecords.h"
#include "tests/SSO/auth_events.h"
#include "tests/support/runner.h"

using namespace Tessra::SSO;
using nlohmann::json;

namespace {

// An unsigned JWT whose payload is the given claims.
std::string jwt(const json& claims) {
  // The third part is the plain text "sig". What these tests depend on is the middle part, which
  // must decode to a JSON object of claims.
  return Base64Url::Encode(std::string(R"({"alg":"none"})")) + "." + Base64Url::Encode(claims.dump()) +
         ".sig";
}

// The type_identity argument carries no data; it tells fromJsonText which record to build. A text
// that cannot be read marks the test failed but does not stop it, and the caller then goes on with
// a default T.
template <class T>
T parse(const std::string& text) {
  auto v = fromJsonText(text, std::type_identity<T>{});
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : T{};
}

// The token store is reached through static calls, so whatever one test leaves there is seen by
// the next. Each test of this fixture starts from a store that SetUp has emptied.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::setEcho(false);
    engine::Log::setCapture(true);
    engine::Log::clearCaptured();
    SSODataManager::ClearState();
    // ClearState leaves the verifier and the challenge in place, as
    // ClearStateKeepsTheVerificationData shows, so both have to be blanked by hand.
    SSODataManager::SetCodeVerifier("");
    SSODataManager::SetCodeChallenge("");
    // ClearState itself writes a log line, so the capture is emptied again after it and a test
    // sees just its own lines.
    engine::Log::clearCaptured();
  }
  // Counts what was captured since the last clearCaptured, so a test that wants a count per case
  // must clear before each case.
  static int warnings() { return engine::Log::countOf(engine::LogLevel::Warning); }
};

}  // namespace

// ---------------------------------------------------------------- records

TEST(SSORecords, KeysRenamesAndNoneMembers) {
  struct Case {
    const char* name;
    std::string written;
    std::string expected;
  };
  // The records are filled before the table because its rows call toJsonText while the table is
  // being built; a later change to a record would not reach the written text.
  AdditionalParameters ap;
  ap.notbeforepolicy = "0";
  ap.refresh_expires_in = "1800";
  Validators v;
  v.email = Email{true};
  UserInfo ui;
  ui.username = "ada";
  ui.picture = "https://pics.test/ada.png";
  AuthToken_Info set;
  set.access_token("abc");
  set.token_type = "Bearer";
  // These are compared as text, so the order of keys counts too: refresh_expires_in comes out
  // before not-before-policy although it was assigned second.
  Case cases[] = {
      {"not-before-policy", toJsonText(ap), R"({"refresh_expires_in":"1800","not-before-policy":"0"})"},
      {"ignore.empty.value", toJsonText(v), R"({"email":{"ignore.empty.value":true}})"},
      {"user info in member order, none left out", toJsonText(ui),
       R"({"username":"ada","picture":"https://pics.test/ada.png"})"},
      {"endpoints present is an empty object", toJsonText(Request{}), "{}"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.written, c.expected) << c.name;

  // The token set: both keys of the access token, numbers and booleans always.
  json w = json::parse(toJsonText(set));
  EXPECT_EQ(w["access_token"], "abc");
  EXPECT_EQ(w["accessToken"], "abc");
  EXPECT_EQ(w["token_type"], "Bearer");
  EXPECT_EQ(w["authenticated"], false);
  EXPECT_EQ(w["expires_at"], 0);
  EXPECT_EQ(w["tokenExpirationDate"], 0);
  // contains would also be true for a key holding null, so this asks that a member without a value
  // leaves its key out altogether.
  for (const char* none : {"token", "refresh_token", "tokenParsed", "endpoints", "scope", "idToken"})
    EXPECT_FALSE(w.contains(none)) << none;

  // And back: renamed keys in, unknown keys ignored.
  EXPECT_EQ(parse<AdditionalParameters>(R"({"not-before-policy":"7"})").notbeforepolicy, "7");
  EXPECT_TRUE(parse<Email>(R"({"ignore.empty.value":true})").ignoreemptyvalue);
  auto info = parse<UserInfo>(R"({"sub":"u1","email":"a@b.test","name":"Ada","picture":"p"})");
  EXPECT_EQ(info.email, "a@b.test");
  EXPECT_EQ(info.name, "Ada");
  EXPECT_EQ(info.picture, "p");
  EXPECT_FALSE(info.username.has_value());
  auto vd = parse<VerificationData>(R"({"code":"c","state":"s","session_state":"ss"})");
  EXPECT_EQ(vd.code, "c");
  EXPECT_EQ(vd.session_state, "ss");
  // A key missing from the input must leave the optional without a value, which is different from
  // an optional holding an empty string.
  for (auto* m : {&vd.grant_type, &vd.client_id, &vd.redirect_uri, &vd.code_verifier, &vd.code_challenge})
    EXPECT_FALSE(m->has_value());
  // Either key of the access token reads it.
  for (const char* key : {"access_token", "accessToken"}) {
    // nlohmann::json turns the list holding one pair into an object with one key, for example
    // {"accessToken":"t1"}.
    auto s = parse<AuthToken_Info>(json{{key, "t1"}}.dump());
    EXPECT_EQ(s.access_token(), "t1") << key;
  }
}

// Carries optional records, a list of records and a list of strings through both directions, so a
// member lost on reading or on writing shows up as a difference.
TEST(SSORecords, NestedProfileRecordsRoundTrip) {
  const std::string text =
      R"({"id":"1","username":"ada","emailVerified":true,"userProfileMetadata":{"attributes":[)"
      R"({"name":"email","displayName":"E-mail","required":true,"readOnly":false,)"
      R"("validators":{"email":{"ignore.empty.value":true}},"role":["player"]}]}})";
  auto p = parse<UserProfile>(text);
  // These two are ASSERTs because the lines below dereference both optionals; going on after a
  // failure would read a value that is not there.
  ASSERT_TRUE(p.userProfileMetadata && p.userProfileMetadata->attributes);
  ASSERT_EQ(p.userProfileMetadata->attributes->size(), 1u);
  // Both sides are parsed before they are compared, so key order and spacing do not matter here,
  // unlike in the exact text checks of the test above.
  EXPECT_EQ(json::parse(toJsonText(p)), json::parse(text));
}

// ---------------------------------------------------------------- base64

TEST(Base64, UrlAlphabetAndPadding) {
  struct Case {
    std::string bytes;
    std::string encoded;
  };
  // The first rows cover the empty text and a last group of one, two and three bytes. For fb ff
  // the bits split into 111110, 111111 and 1111 padded with 00, that is 62, 63 and 60, which gives
  // "-_8". The last two rows repeat 62 and 63 through a full group, so the two characters that
  // differ from plain base64 fill all four places.
  const Case cases[] = {{"", ""},
                        {"f", "Zg"},
                        {"fo", "Zm8"},
                        {"foo", "Zm9v"},
                        {"\xfb\xff", "-_8"},
                        {std::string("\xfb\xef\xbe", 3), "----"},
                        {std::string("\xff\xff\xff", 3), "____"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Url::Encode(c.bytes), c.encoded);
    EXPECT_EQ(SSODataManager::DecodeBase64(c.encoded), c.bytes) << c.encoded;
  }
  // "-" and "_" decode like "+" and "/"; padding may be there or not.
  EXPECT_EQ(SSODataManager::DecodeBase64("-_8"), SSODataManager::DecodeBase64("+/8="));
  EXPECT_EQ(SSODataManager::DecodeBase64("Zg=="), "f");
  // The four ways to fail: a single character holds 6 bits and cannot make a byte, "!" and the
  // space are outside the alphabet, and "=" may not stand before more data. The result is then no
  // value, whereas the empty text above decodes to an empty string.
  for (const char* bad : {"Z", "Zm9v!", "Zm 9", "Z=g="}) EXPECT_FALSE(SSODataManager::DecodeBase64(bad)) << bad;
}

// ---------------------------------------------------------------- token store

TEST_F(StoreTest, AFreshStoreAnswersEmpty) {
  EXPECT_FALSE(SSODataManager::IsAuthenticated());
  EXPECT_EQ(SSODataManager::AuthToken(), "");
  EXPECT_FALSE(SSODataManager::UserInfo().has_value());
  EXPECT_EQ(SSODataManager::UserName(), "");
  EXPECT_EQ(SSODataManager::UserID(), "");
  EXPECT_EQ(SSODataManager::RefreshToken(), "");
  EXPECT_EQ(SSODataManager::AccessTokenExpiry(), "");
  EXPECT_EQ(SSODataManager::RefreshTokenExp(), "");
  EXPECT_FALSE(SSODataManager::Picture().has_value());
  // Reading creates an empty set, still not authenticated.
  EXPECT_FALSE(SSODataManager::TokenInfo().authenticated);
}

TEST_F(StoreTest, StoringASetDecodesTheBearerTokensClaims) {
  // The two tokens differ in each claim that is checked, and one names the user by "sub", the
  // other by "id". A result therefore shows which token was decoded.
  const std::string a = jwt({{"exp", 2000000000}, {"sub", "s-1"}, {"username", "from-access"}});
  const std::string t = jwt({{"exp", 2000000001}, {"id", "i-2"}, {"username", "from-token"}});
  struct Case {
    const char* name;
    std::optional<std::string> token, access;
    std::string bearer, user, id, expiry;
  };
  // The first and last rows differ in whether token has no value or holds an empty string; both
  // must lead to access_token.
  const Case cases[] = {
      {"only access_token", std::nullopt, a, a, "from-access", "s-1", "2000000000"},
      {"token and access_token: token wins", t, a, t, "from-token", "i-2", "2000000001"},
      {"empty token falls back", "", a, a, "from-access", "s-1", "2000000000"},
  };
  for (const auto& c : cases) {
    AuthToken_Info set;
    set.access_token(c.access);
    set.token(c.token);
    set.tokenParsed.reset();  // what the store decodes, not what assignment did
    SSODataManager::TokenInfo(set);
    EXPECT_TRUE(SSODataManager::IsAuthenticated()) << c.name;
    // Assigning a token leaves this flag false, as the records test shows, so it is storing the
    // set that turns it on.
    EXPECT_TRUE(SSODataManager::TokenInfo().authenticated) << c.name;
    EXPECT_EQ(SSODataManager::AuthToken(), c.bearer) << c.name;
    EXPECT_EQ(SSODataManager::UserName(), c.user) << c.name;
    EXPECT_EQ(SSODataManager::UserID(), c.id) << c.name;
    // expires_at is left at 0 in these sets, so the expiry comes from the exp claim of the bearer
    // token.
    EXPECT_EQ(SSODataManager::AccessTokenExpiry(), c.expiry) << c.name;
  }
}

TEST_F(StoreTest, ClaimsThatCannotBeReadAreSkippedWithOneWarning) {
  // Each case first assigns this readable token, so the later check proves that an unreadable one
  // removes the old claims and does not leave them standing beside a new token.
  const std::string good = jwt({{"username", "ada"}, {"exp", 5}});
  auto payloadOf = [](const std::string& text) { return Base64Url::Encode(text); };
  struct Case {
    const char* name;
    std::string token;
  };
  // The rows fail at successive stages: splitting at the dots, base64url decoding ("Zm9vY" has 5
  // characters, and 5 mod 4 is 1), JSON parsing, and fitting the claims into the record. The aud
  // list is valid JSON and still fails, and with it the whole claim set.
  const Case cases[] = {
      {"one part", "abcdef"},
      {"bad base64url", "x.ab$c.y"},
      {"payload length 1 mod 4", "x.Zm9vY.y"},
      {"not JSON", "x." + payloadOf("not json") + ".y"},
      {"not an object", "x." + payloadOf("[1,2]") + ".y"},
      {"claims of the wrong type", "x." + payloadOf(R"({"exp":"soon"})") + ".y"},
      {"a list for aud", "x." + payloadOf(R"({"aud":["a","b"]})") + ".y"},
      {"not UTF-8", "x." + payloadOf("{\"username\":\"\xff\"}") + ".y"},
  };
  for (const auto& c : cases) {
    engine::Log::clearCaptured();
    AuthToken_Info set;
    set.access_token(good);
    ASSERT_TRUE(set.tokenParsed);
    EXPECT_NO_THROW(set.access_token(c.token)) << c.name;
    EXPECT_FALSE(set.tokenParsed.has_value()) << c.name;
    // Counted before the set is stored, so the single warning belongs to the assignment alone.
    EXPECT_EQ(warnings(), 1) << c.name;
    // A warning may describe the problem but must not quote the token, since a token in a log
    // could be used by whoever reads it.
    for (const auto& line : engine::Log::captured()) EXPECT_EQ(line.text.find(c.token), std::string::npos);
    EXPECT_NO_THROW(SSODataManager::TokenInfo(set)) << c.name;
    // With no claims, and no user info or profile in the store, the name has nothing left to fall
    // back to. The token text is still kept and handed out as the bearer token.
    EXPECT_EQ(SSODataManager::UserName(), "") << c.name;
    EXPECT_EQ(SSODataManager::AuthToken(), c.token) << c.name;
  }
  // Empty and "null" leave the claims as they were, silently.
  for (const char* keep : {"", "null"}) {
    engine::Log::clearCaptured();
    AuthToken_Info set;
    set.access_token(good);
    set.access_token(std::string(keep));
    EXPECT_TRUE(set.tokenParsed.has_value()) << keep;
    EXPECT_EQ(warnings(), 0) << keep;
  }
}

TEST_F(StoreTest, TokenAssignmentRules) {
  AuthToken_Info set;
  set.token(jwt({{"username", "one"}}));
  EXPECT_EQ(set.tokenParsed->username, "one");
  // The same value again does nothing (claims edited by hand stay).
  set.tokenParsed->username = "edited";
  // Decoding again would bring back "one", so "edited" surviving shows that an equal value returns
  // before the claims are touched.
  set.token(set.token());
  EXPECT_EQ(set.tokenParsed->username, "edited");
  // AuthToken writes only into a set that has a token, even an empty one.
  SSODataManager::TokenInfo(AuthToken_Info{});
  SSODataManager::AuthToken(jwt({{"username", "ignored"}}));
  EXPECT_EQ(SSODataManager::AuthToken(), "");
  // The token here has a value that happens to be empty, while in the set above it has no value at
  // all. That difference alone decides whether AuthToken writes.
  AuthToken_Info withEmpty;
  withEmpty.token(std::string());
  SSODataManager::TokenInfo(withEmpty);
  SSODataManager::AuthToken(jwt({{"username", "two"}}));
  // The name comes out of the new token's claims, so writing through AuthToken decodes as well as
  // stores.
  EXPECT_EQ(SSODataManager::UserName(), "two");
}

// The sources are added from the weakest to the strongest, so each check shows the newer source
// taking over while the older ones are still filled.
TEST_F(StoreTest, UserFieldsAndExpiriesFallBackInOrder) {
  // UserName: claim, then user info, then profile.
  SSODataManager::UserProfile().username = "profile-name";
  EXPECT_EQ(SSODataManager::UserName(), "profile-name");
  UserInfo info;
  info.username = "info-name";
  info.picture = "https://pics.test/p.png";
  SSODataManager::UserInfo(info);
  EXPECT_EQ(SSODataManager::UserName(), "info-name");
  EXPECT_EQ(SSODataManager::Picture(), "https://pics.test/p.png");
  EXPECT_FALSE(SSODataManager::UserInfo().has_value()) << "only while authenticated";
  AuthToken_Info set;
  // The id claim is present but empty, which counts as missing, so UserID goes on to sub.
  set.access_token(jwt({{"username", "claim-name"}, {"id", ""}, {"sub", "the-sub"}}));
  SSODataManager::TokenInfo(set);
  EXPECT_EQ(SSODataManager::UserName(), "claim-name");
  EXPECT_EQ(SSODataManager::UserID(), "the-sub");
  // This is the same info stored further up. It was held back until a token set made the store
  // authenticated, although UserName and Picture could already read it.
  EXPECT_EQ(SSODataManager::UserInfo()->username, "info-name");

  struct Case {
    const char* name;
    std::int64_t expires_at;
    int claimExp;
    double expirationDate;
    std::string expiry;
  };
  // Zero means not set for all three sources. The date is a double, yet 10 must come out as "10"
  // with no decimals, in the same form as the two whole numbers.
  const Case cases[] = {{"expires_at first", 30, 20, 10, "30"},
                        {"then the claim", 0, 20, 10, "20"},
                        {"then the date", 0, 0, 10, "10"},
                        {"none", 0, 0, 0, ""}};
  for (const auto& c : cases) {
    AuthToken_Info s;
    s.access_token(jwt({{"exp", c.claimExp}}));
    s.expires_at = c.expires_at;
    s.tokenExpirationDate = c.expirationDate;
    SSODataManager::TokenInfo(s);
    EXPECT_EQ(SSODataManager::AccessTokenExpiry(), c.expiry) << c.name;
  }
  // Without parsed refresh claims the answer is the refresh_expires_in text as it stands. Once the
  // claims are there, their exp of 99 wins over "1800".
  AuthToken_Info r;
  r.additionalParameters = AdditionalParameters{};
  r.additionalParameters->refresh_expires_in = "1800";
  SSODataManager::TokenInfo(r);
  EXPECT_EQ(SSODataManager::RefreshTokenExp(), "1800");
  // TokenInfo without an argument gives access to the stored set itself, so the assignments from
  // here on change the store directly.
  SSODataManager::TokenInfo().refreshTokenParsed = RefreshTokenParsed{};
  SSODataManager::TokenInfo().refreshTokenParsed->exp = 99;
  EXPECT_EQ(SSODataManager::RefreshTokenExp(), "99");
  SSODataManager::TokenInfo().refresh_token = "r1";
  SSODataManager::TokenInfo().refreshToken = "r2";
  EXPECT_EQ(SSODataManager::RefreshToken(), "r1");
  // An empty refresh_token counts as missing, so the second spelling, refreshToken, is used.
  SSODataManager::TokenInfo().refresh_token = "";
  EXPECT_EQ(SSODataManager::RefreshToken(), "r2");
}

TEST_F(StoreTest, ClearStateKeepsTheVerificationData) {
  SSODataManager::SetCodeVerifier("verifier");
  SSODataManager::SetCodeChallenge("challenge");
  VerificationData from;
  from.code = "c";
  from.state = "s";
  // StandAloneVerfiData takes code and state from its argument but not the verifier. The value set
  // through SetCodeVerifier must still be there afterwards, or it would no longer belong to the
  // challenge set with it.
  from.code_verifier = "not copied";
  SSODataManager::StandAloneVerfiData(from);
  SSODataManager::TokenInfo(AuthToken_Info{});
  SSODataManager::ClearState();
  EXPECT_TRUE(engine::Log::contains("AuthMAnager: Clearing States"));
  EXPECT_FALSE(SSODataManager::IsAuthenticated());
  EXPECT_EQ(SSODataManager::StandAloneVerfiData().code_verifier, "verifier");
  EXPECT_EQ(SSODataManager::StandAloneVerfiData().code_challenge, "challenge");
  EXPECT_EQ(SSODataManager::StandAloneVerfiData().code, "c");
  EXPECT_EQ(SSODataManager::StandAloneVerfiData().state, "s");
  // IsAuthenticated was asked above and created nothing. The plain TokenInfo call that follows
  // does create a set, so code that wants to know whether one exists must ask HasTokenInfo first.
  EXPECT_FALSE(SSODataManager::HasTokenInfo());
  SSODataManager::TokenInfo();
  EXPECT_TRUE(SSODataManager::HasTokenInfo());
}

// ---------------------------------------------------------------- auth manager

namespace {

// Records the requests it gets and answers only when the test tells it to.
class ScriptedAdapter : public IAuthService {
 public:
  // The results are kept by name, so a test can check which pair of operations a request was sent
  // with without calling either.
  struct Call {
    std::string op, object, success, failure;
  };
  std::vector<Call> calls;
  bool authenticated = false;
  int isAuthenticatedAsked = 0;
  // Copies of the newest request's result pair. A test plays the service's answer by calling one
  // of them, and each new request replaces both.
  AuthResult lastSuccess, lastFailure;

  void note(const char* op, const std::string& object, AuthResult& s, AuthResult& f) {
    calls.push_back({op, object, s.name(), f.name()});
    lastSuccess = s;
    lastFailure = f;
  }
  void Init(const std::string& o, AuthResult s, AuthResult f) override { note("Init", o, s, f); }
  void Login(const std::string& o, AuthResult s, AuthResult f) override { note("Login", o, s, f); }
  void LoadUserInfo(const std::string& o, AuthResult s, AuthResult f) override {
    note("LoadUserInfo", o, s, f);
  }
  void RegisterEvent(const std::string& o, AuthResult s, AuthResult f) override {
    note("RegisterEvent", o, s, f);
  }
  void GetToken(const std::string& o, AuthResult s, AuthResult f) override { note("GetToken", o, s, f); }
  // This question is answered at once and is counted apart; it does not appear in calls, so lists
  // made by ops hold requests alone.
  bool IsAuthenticated() override {
    ++isAuthenticatedAsked;
    return authenticated;
  }
  void RefreshToken(const std::string& o, AuthResult s, AuthResult f) override {
    note("RefreshToken", o, s, f);
  }
  void LogOutUser(const std::string& o, AuthResult s, AuthResult f) override {
    note("LogOutUser", o, s, f);
  }
  void OpenUrl(const std::string& url, const std::string& o, AuthResult s, AuthResult f) override {
    // The address is joined to the object name with a space, because Call has no field of its own
    // for it.
    note("OpenUrl", o + " " + url, s, f);
  }
};

// Runs a real AuthManager on a scene object against the scripted adapter. Install takes over the
// adapter, so the pointer kept here does not own it and must not be used once the manager is gone.
class ManagerTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    SSODataManager::ClearState();
    // The name matters: the manager passes it along with its requests, and postMessage uses it to
    // find the object to deliver an answer to.
    auto& obj = eng().createObject("AuthManager");
    manager = &obj.addComponent<AuthManager>();
    auto a = std::make_unique<ScriptedAdapter>();
    // The plain pointer has to be taken before the move, which leaves a empty.
    adapter = a.get();
    manager->Install(std::move(a));
    testing_support::recordAuthEvents(*manager, this, raised);
    // One frame runs before the test body so that the manager's start-up is behind it; the log
    // lines from that time are then dropped.
    frames(1);
    engine::Log::clearCaptured();
  }
  std::vector<std::string> ops() const {
    std::vector<std::string> out;
    for (auto& c : adapter->calls) out.push_back(c.op);
    return out;
  }
  const AuthManagerStates& st() const { return manager->States(); }

  AuthManager* manager = nullptr;
  ScriptedAdapter* adapter = nullptr;
  std::vector<std::string> raised;
};

// A complete login answer. Its access token carries the name "ada", so a test can tell that the
// text was parsed and the claims inside the token were decoded too.
const std::string kTokenSet =
    json{{"access_token", jwt({{"username", "ada"}, {"exp", 2000000000}})}, {"refresh_token", "r"}}.dump();

}  // namespace

TEST_F(ManagerTest, RequestsCarryTheObjectNameAndTheirResultPair) {
  using Req = void (AuthManager::*)();
  struct Case {
    Req request;
    const char* op;
    const char* success;
    const char* failure;
  };
  const Case cases[] = {
      {&AuthManager::UserInit, "Init", "InitCallback", "InitFallback"},
      {&AuthManager::Login, "Login", "UserLoginCallback", "UserLoginFallback"},
      {&AuthManager::LoadUserInfo, "LoadUserInfo", "UserInfoCallback", "UserInfoFallback"},
      {&AuthManager::RefreshToken, "RefreshToken", "TokenRefreshCallback", "TokenRefreshFallback"},
      {&AuthManager::EventInitialize, "RegisterEvent", "RegisterEventCallback", "RegisterEventFallback"},
      {&AuthManager::LogOut, "LogOutUser", "LogoutCallback", "LogoutFallback"},
  };
  // No request is answered in this loop, so no login succeeds along the way. That matters for
  // Login, which sends nothing when the user is already logged in.
  for (const auto& c : cases) {
    adapter->calls.clear();
    (manager->*c.request)();
    ASSERT_EQ(adapter->calls.size(), 1u) << c.op;
    EXPECT_EQ(adapter->calls[0].op, c.op);
    EXPECT_EQ(adapter->calls[0].object, "AuthManager");
    EXPECT_EQ(adapter->calls[0].success, c.success);
    EXPECT_EQ(adapter->calls[0].failure, c.failure);
  }
  adapter->calls.clear();
  manager->OpenUrl("https://x.test/");
  EXPECT_EQ(adapter->calls.at(0).object, "AuthManager https://x.test/");
  EXPECT_EQ(adapter->calls.at(0).success, "OpenUrlCallback");
  EXPECT_TRUE(logged("AuthManager: Calling Init"));
  EXPECT_TRUE(logged("AuthManager: Login Action in Auth Manager"));
  EXPECT_TRUE(logged("AuthManager:Logout function call"));
}

// The limit lies between six and seven characters. "123456" does not ask the adapter even though
// it would say yes, so the length is checked first. "1234567" asks, and a refresh goes out when
// the answer is yes.
TEST_F(ManagerTest, InitAnswerLengthDecidesWhetherToAskForAStoredLogin) {
  struct Case {
    std::string info;
    bool authenticated;
    bool asks;
    bool refreshes;
  };
  const Case cases[] = {{"", false, false, false},
                        {"123456", true, false, false},
                        {"1234567", false, true, false},
                        {"1234567", true, true, true}};
  for (const auto& c : cases) {
    adapter->calls.clear();
    adapter->isAuthenticatedAsked = 0;
    adapter->authenticated = c.authenticated;
    raised.clear();
    engine::Log::clearCaptured();
    manager->InitCallback(c.info);
    EXPECT_EQ(adapter->isAuthenticatedAsked > 0, c.asks) << c.info;
    EXPECT_EQ(logged("AuthManager: Null string or empty data"), !c.asks) << c.info;
    EXPECT_EQ(logged("Found The Authentication for user"), c.refreshes) << c.info;
    EXPECT_EQ(ops(), c.refreshes ? std::vector<std::string>{"RefreshToken"} : std::vector<std::string>{});
    if (c.refreshes) {
      EXPECT_EQ(adapter->calls[0].success, "TokenRefreshCallback");
    }
    EXPECT_EQ(raised, std::vector<std::string>{"OnInitAction"});
    EXPECT_EQ(st().Intialization, State::Failed);
  }
}

TEST_F(ManagerTest, LoginSucceedsThenAsksForTheProfile) {
  manager->Login();
  ASSERT_EQ(ops(), std::vector<std::string>{"Login"});
  // The newest request is the login, so this plays its success answer. Handling it stores the
  // token set and then sends LoadUserInfo before returning.
  adapter->lastSuccess(kTokenSet);
  EXPECT_EQ(st().Login, State::Success);
  EXPECT_EQ(st().Authentication, State::Success);
  EXPECT_TRUE(SSODataManager::IsAuthenticated());
  EXPECT_EQ(SSODataManager::UserName(), "ada");
  EXPECT_EQ(ops(), (std::vector<std::string>{"Login", "LoadUserInfo"}));
  EXPECT_TRUE(logged("AuthManager: Login State is Success"));
  // By now lastSuccess belongs to LoadUserInfo, because that request replaced the login's pair.
  // The same member therefore delivers the profile this time.
  adapter->lastSuccess(R"({"username":"ada","picture":"https://pics.test/ada.png"})");
  EXPECT_EQ(st().UserInformationFetch, State::Success);
  EXPECT_EQ(SSODataManager::Picture(), "https://pics.test/ada.png");
  EXPECT_EQ(raised, (std::vector<std::string>{"OnLoginAction", "OnProfileAction"}));

  // Logged in: a second login sends nothing.
  adapter->calls.clear();
  manager->Login();
  EXPECT_TRUE(logged("AuthManager: User in login state"));
  EXPECT_TRUE(adapter->calls.empty());
}

TEST_F(ManagerTest, ResultsThatAreEmptyNullOrShortAreDropped) {
  struct Case {
    void (AuthManager::*op)(const std::string&);
    std::string info;
    std::vector<std::string> lines;  // must all be logged
    std::vector<std::string> absent;  // must not be
  };
  // The checks come in a different order in each operation. TokenRefreshCallback drops "null" and
  // "" before it logs, but "12345" is logged first and then dropped as too short. UserInfoCallback
  // logs its own line even for "null", and treats "{}" as too short. The fallback rows with a real
  // error text, such as "boom", only log.
  const Case cases[] = {
      {&AuthManager::TokenRefreshCallback, "null", {}, {"AuthManager: Get Refresh Token Callback:"}},
      {&AuthManager::TokenRefreshCallback, "", {}, {"AuthManager: Get Refresh Token Callback:"}},
      {&AuthManager::TokenRefreshCallback, "12345",
       {"AuthManager: Get Refresh Token Callback:", "AuthManager: Null string or empty data"}, {}},
      {&AuthManager::UserInfoCallback, "null", {"AuthManager: UserInfo Callback "},
       {"AuthManager: Null string or empty data"}},
      {&AuthManager::UserInfoCallback, "{}", {"AuthManager: Null string or empty data"}, {}},
      {&AuthManager::TokenCallBack, "null", {"AuthManager: Token Callback: "}, {}},
      {&AuthManager::TokenFallBack, "null", {"Null Response in token fallback"}, {}},
      {&AuthManager::TokenFallBack, "err", {"AuthManager: My Token fall back error"}, {}},
      {&AuthManager::InitFallback, "null", {}, {"AuthManager: Init Fallback: "}},
      {&AuthManager::InitFallback, "boom", {"AuthManager: Init Fallback: boom"}, {}},
      {&AuthManager::UserInfoFallback, "", {}, {"AuthManager: Get User Info Fallback "}},
      {&AuthManager::UserInfoFallback, "x", {"AuthManager: Get User Info Fallback "}, {}},
      {&AuthManager::RegisterEventCallback, "null", {}, {"AuthManager: Events Registered Successfully"}},
      {&AuthManager::RegisterEventCallback, "ok", {"AuthManager: Events Registered Successfully"}, {}},
      {&AuthManager::RegisterEventFallback, "no", {"AuthManager: Failed to register events"}, {}},
  };
  for (const auto& c : cases) {
    engine::Log::clearCaptured();
    raised.clear();
    adapter->calls.clear();
    (manager->*c.op)(c.info);
    for (auto& l : c.lines) EXPECT_TRUE(logged(l)) << l << " for \"" << c.info << "\"";
    for (auto& l : c.absent) EXPECT_FALSE(logged(l)) << l << " for \"" << c.info << "\"";
    // None of the rows may raise an event, send a request or move these two states from Failed,
    // the value they start with.
    EXPECT_TRUE(raised.empty());
    EXPECT_TRUE(adapter->calls.empty());
    EXPECT_EQ(st().Authentication, State::Failed);
    EXPECT_EQ(st().UserInformationFetch, State::Failed);
  }
}

TEST_F(ManagerTest, StateUpdatesAndTheirEvents) {
  // Put straight into the store, past the manager, so that the update to LoggedOut has something
  // to clear.
  SSODataManager::TokenInfo(parse<AuthToken_Info>(kTokenSet));
  manager->LoginStateUpdate(State::LoggedOut);
  EXPECT_EQ(st().Authentication, State::LoggedOut);
  EXPECT_FALSE(SSODataManager::IsAuthenticated());
  EXPECT_TRUE(raised.empty());
  EXPECT_TRUE(logged("AuthManager: Login State is LoggedOut"));
  // From LoggedOut a login goes out again.
  manager->Login();
  EXPECT_EQ(ops(), std::vector<std::string>{"Login"});

  // State(7) and State(-1) are outside the named values, and LoggedOut is no outcome for a logout
  // or an init. None of them may raise an event.
  manager->LoginStateUpdate(State(7));
  manager->LogOutStateUpdate(State::LoggedOut);
  manager->InitStateUpdate(State::LoggedOut);
  manager->UserInfoStateUpdate(State(-1));
  EXPECT_TRUE(raised.empty());

  manager->InitStateUpdate(State::Success);
  manager->InitStateUpdate(State::Failed);
  manager->UserInfoStateUpdate(State::Success);
  manager->UserInfoStateUpdate(State::Failed);
  EXPECT_EQ(raised, (std::vector<std::string>{"OnInitAction", "OnInitFailedAction", "OnProfileAction",
                                              "OnProfileFailedAction"}));
  EXPECT_EQ(st().Intialization, State::Failed);
  EXPECT_EQ(st().UserInformationFetch, State::Failed);

  // Logout success: LoggedOut, then LogOut Success, and only the logout event.
  raised.clear();
  manager->LoginStateUpdate(State::Success);
  // The login update has just raised its own event; without this second clear it would be counted
  // among the logout events.
  raised.clear();
  manager->LogoutCallback("success");
  EXPECT_EQ(st().Authentication, State::LoggedOut);
  EXPECT_EQ(st().LogOut, State::Success);
  EXPECT_EQ(raised, std::vector<std::string>{"OnLogOutAction"});
  EXPECT_TRUE(logged("AuthManager: Logout State is Success"));
  raised.clear();
  manager->LogoutFallback("Logout Failed");
  EXPECT_EQ(st().LogOut, State::Failed);
  EXPECT_EQ(raised, std::vector<std::string>{"OnLogOutFailedAction"});

  // A failed login or refresh clears the store and says so.
  raised.clear();
  // The store is filled again because the logout above emptied it; otherwise the checks below
  // would pass without anything being cleared.
  SSODataManager::TokenInfo(parse<AuthToken_Info>(kTokenSet));
  // A failed refresh ends the session just like a failed login and raises the same event, so a
  // listener cannot tell the two apart by the event.
  manager->TokenRefreshFallback("expired");
  EXPECT_EQ(st().Authentication, State::Failed);
  EXPECT_FALSE(SSODataManager::IsAuthenticated());
  // The set is removed, not merely marked as not authenticated.
  EXPECT_FALSE(SSODataManager::HasTokenInfo());
  EXPECT_EQ(raised, std::vector<std::string>{"OnLoginFailedAction"});
  raised.clear();
  manager->UserLoginFallback("Fail");
  EXPECT_TRUE(logged("AuthManager: Login Fail "));
  EXPECT_EQ(raised, std::vector<std::string>{"OnLoginFailedAction"});
}

// The manager's state follows the callback that arrived, the store follows the tokens it could
// read, so the two can disagree. "[1]" also shows that a login answer of three characters is not
// dropped for its length, as a refresh answer of five is.
TEST_F(ManagerTest, LoginWithATextThatIsNoTokenSetStillSucceeds) {
  for (const char* text : {"not json at all", "[1]"}) {
    manager->LoginStateUpdate(State::LoggedOut);
    raised.clear();
    manager->UserLoginCallback(text);
    EXPECT_EQ(st().Authentication, State::Success) << text;
    EXPECT_FALSE(SSODataManager::IsAuthenticated()) << text;
    EXPECT_EQ(raised, std::vector<std::string>{"OnLoginAction"}) << text;
  }
}

TEST_F(ManagerTest, ResultOperationsAreReachableByName) {
  const std::string names[] = {
      "InitCallback",          "InitFallback",         "UserLoginCallback", "UserLoginFallback",
      "UserInfoCallback",      "UserInfoFallback",     "TokenRefreshCallback",
      "TokenRefreshFallback",  "RegisterEventCallback", "RegisterEventFallback",
      "LogoutCallback",        "LogoutFallback",       "OpenUrlCallback",   "OpenUrlFallback",
      "TokenCallBack",         "TokenFallBack"};
  for (const auto& n : names) {
    // True means that the name was found, not that the text was any use: an empty text is enough
    // here.
    EXPECT_TRUE(manager->onMessage(n, "")) << n;
    EXPECT_EQ(manager->Result(n).name(), n);
  }
  // The manager does have a method of this name, but it is not a result operation, so a message
  // cannot set the state directly.
  EXPECT_FALSE(manager->onMessage("LoginStateUpdate", "1"));
  EXPECT_FALSE(bool(manager->Result("Nope")));

  // As a plug-in answers: a message to the scene object, delivered on the next frame.
  manager->LoginStateUpdate(State::LoggedOut);
  raised.clear();
  eng().postMessage("AuthManager", "UserLoginCallback", kTokenSet);
  // Both messages are posted before the frame runs and arrive in the order they were posted, so
  // the login is handled first and its event comes first.
  eng().postMessage("AuthManager", "UserInfoCallback", R"({"username":"ada","name":"Ada L"})");
  frames(1);
  EXPECT_EQ(raised, (std::vector<std::string>{"OnLoginAction", "OnProfileAction"}));
  EXPECT_EQ(SSODataManager::UserInfo()->name, "Ada L");
  // TokenCallBack takes a bare access token.
  manager->LoginStateUpdate(State::LoggedOut);
  // The text is the token itself, not JSON around it. The name "bare" comes from its claims, which
  // win over any user info stored earlier.
  eng().postMessage("AuthManager", "TokenCallBack", jwt({{"username", "bare"}}));
  frames(1);
  EXPECT_EQ(SSODataManager::UserName(), "bare");
  EXPECT_EQ(st().Authentication, State::Success);
}

TEST_F(ManagerTest, AnAnswerAfterTheManagerIsGoneDoesNothing) {
  manager->Login();
  // A copy is taken while the adapter can still be reached, since the adapter was handed over to
  // the manager that is about to go.
  AuthResult late = adapter->lastSuccess;
  eng().destroy(manager->gameObject());
  frames(1);
  EXPECT_NO_THROW(late(kTokenSet));
  // The store is static and outlives the manager, so it would show a token set if the late answer
  // had still been handled.
  EXPECT_FALSE(SSODataManager::IsAuthenticated());
}

TEST(AuthManagerAlone, WithoutAnAdapterRequestsAreLoggedAndDropped) {
  // This test does not use a fixture, so it has to set up the log capture itself and make its own
  // engine.
  engine::Log::setEcho(false);
  engine::Log::setCapture(true);
  engine::Log::clearCaptured();
  engine::Engine e;
  auto& m = e.createObject("AuthManager").addComponent<AuthManager>();
  m.UserInit();
  EXPECT_TRUE(engine::Log::contains("AuthManager: Auth Service Object is null"));
  EXPECT_NO_THROW(m.Login());
  EXPECT_NO_THROW(m.LoadUserInfo());
  EXPECT_NO_THROW(m.LogOut());
  EXPECT_NO_THROW(m.OpenUrl("https://x.test"));
  // Seven characters are enough to pass the length check, so this reaches the step that asks the
  // adapter about a stored login, here with none installed.
  EXPECT_NO_THROW(m.InitCallback("1234567"));
  EXPECT_EQ(m.States().Authentication, State::Failed);
}

TEST(SSOLauncherTest, TheSplashObjectCarriesTheManagerOnAChildAndSurvives) {
  engine::Log::setEcho(false);
  engine::Engine e;
  // Both scenes build the same launcher, so loading the second one creates a rival to the object
  // that survived from the first.
  e.addScene("a", [](engine::Engine& en) { SSOLauncher::Build(en); });
  e.addScene("b", [](engine::Engine& en) { SSOLauncher::Build(en); });
  e.openScene(0);
  e.stepFrames(1);
  auto* m = e.findObjectOfType<AuthManager>();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->gameObject().name(), "AuthManager");
  ASSERT_TRUE(m->gameObject().transform().parent());
  EXPECT_EQ(m->gameObject().transform().parent()->gameObject().name(), "GamingAPIController");
  e.loadScene(1);
  // Gives the scene change and the removal of the second copy time to take effect before the
  // managers are counted.
  e.stepFrames(2);
  auto all = e.findObjectsOfType<AuthManager>();
  ASSERT_EQ(all.size(), 1u) << "a second copy removes itself";
  // It must be the first manager that stays. If the newer one took its place, the count would
  // still be one, but the old instance and its state would be lost.
  EXPECT_EQ(all[0], m);
}
