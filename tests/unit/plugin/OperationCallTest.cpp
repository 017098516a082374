// The common path of the operation methods, run with test engine functions.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ScriptObjects.h"
#include "TempDir.h"
#include "engine/QvexCertInfo.h"
#include "plugin/NPClasses.h"
#include "plugin/NPEngine.h"
#include "script/OperationCall.h"
#include "support/Logger.h"

namespace {

using namespace scripttest;
using std::string;

// What the test engine saw of its last call, and what it answers.
struct Engine {
    // Zero proves a rejected call never reached the engine.
    int calls = 0;
    string files;
    string password;
    string idAttributeName;  // the separate argument
    // The Id attribute name as found in the record, compared with the separate argument.
    string recordIdAttributeName;
    string tsaServer;
    int outputType = 0;
    int lang = 0;
    // Stays -1 unless a record with a certificate list was seen, unlike a real count of zero.
    int certCount = -1;
    string firstCertSubject;

    // The answer side: every result carries error and message, and an XML buffer unless withXml is
    // false.
    string xml = "<signed/>";
    bool withXml = true;
    int16_t error = QVEX_RESULT_SUCCESS;
    string message;
};
// A single global, because the engine functions are plain function pointers that capture nothing;
// SetUp resets it.
Engine engine;

// The XML buffer comes from new[], and ownership passes to the code under test.
_QUORVEX_RESULT Answer() {
    ++engine.calls;
    _QUORVEX_RESULT result{};
    result.error = engine.error;
    QvexCertInfo::StringToField(engine.message, result.errorMessage);
    if (engine.withXml) {
        // As the engine allocates it: the bytes, a NUL and spare room.
        result.cXML = new char[engine.xml.size() + 5]();
        memcpy(result.cXML, engine.xml.data(), engine.xml.size());
        result.xmlLength = static_cast<int64_t>(engine.xml.size());
    }
    // One certificate, read back through getCertInfo(0).
    result.infoCount = 1;
    QvexCertInfo::StringToField("Jane", result.certInfo[0].subject);
    return result;
}

// Copies what the record holds into engine so the tests can inspect it after the call returns.
void See(const _QUORVEX_PROP& prop) {
    engine.files = prop.cXMLFiles;
    engine.password = prop.cHmacPassword;
    engine.recordIdAttributeName = prop.cIdAttributeName;
    engine.outputType = prop.outputType;
    engine.lang = prop.lang;
    engine.certCount = prop.certsInfo.count;
    engine.firstCertSubject = QvexCertInfo::FieldToString(prop.certsInfo.certs[0].subject);
}

// Signing gets the Id attribute name twice, in the record and as an argument; both are stored so
// the tests can compare them.
_QUORVEX_RESULT TestSignX(_QUORVEX_PROP prop, const char* idAttributeName) {
    See(prop);
    engine.idAttributeName = idAttributeName;
    return Answer();
}

_QUORVEX_RESULT TestEncryptX(_QUORVEX_PROP prop) {
    See(prop);
    return Answer();
}

// The timestamp record has no certificate list, so certCount stays -1.
_QUORVEX_RESULT TestTimestampX(_QUORVEX_TS_PROP prop) {
    engine.files = prop.cFileToTimestamp;
    engine.tsaServer = prop.cTSAServer;
    engine.outputType = prop.outputType;
    engine.lang = prop.lang;
    return Answer();
}

class OperationCallTest : public ScriptObjectTest {
protected:
    void SetUp() override {
        ScriptObjectTest::SetUp();
        // The base SetUp runs first, then the engine answers are reset to their defaults.
        engine = Engine();
    }

    // Runs the operation kind `kind` ("sign": npProp with the Id attribute name, "encrypt":
    // npProp, "timestamp": npTSProp) on `args`.
    bool Run(const string& kind, std::vector<NPVariant> args, NPVariant& result) {
        // Voided first so a rejection shows a void result; the rejection test checks this.
        VoidToNPVariant(result);
        const auto count = static_cast<uint32_t>(args.size());
        // Any kind other than "sign" or "encrypt" runs the timestamp path.
        if (kind == "sign")
            return OperationCall::Run("sign", &npp_, args.data(), count, &result, &TestSignX);
        if (kind == "encrypt")
            return OperationCall::Run("encrypt", &npp_, args.data(), count, &result, &TestEncryptX);
        return OperationCall::Run("timestamp", &npp_, args.data(), count, &result, &TestTimestampX);
    }
};

TEST_F(OperationCallTest, FillsTheRecordCallsTheEngineAndReturnsAResultObject) {
    NPObject* prop = Make(snpProp_NPClass);
    ASSERT_TRUE(Set(prop, "cFileNames", Text("a.xml;b.xml")));
    ASSERT_TRUE(Set(prop, "IdAttributeName", Text("ID")));
    ASSERT_TRUE(Set(prop, "outputType", Int(QVEX_OPTION_ENVELOPED)));
    // The expected 4464 is 70000 minus 65536, so lang is reduced modulo 2^16 on its way to the
    // record.
    ASSERT_TRUE(Set(prop, "lang", Int(70000)));
    NPObject* jane = Make(snpCertInfo_NPClass);
    ASSERT_TRUE(Set(jane, "subject", Text("Jane")));
    NPVariant ignored;
    // Setting index 0 gives the record one certificate, which certCount and firstCertSubject
    // check.
    ASSERT_TRUE(Call(prop, "setCertInfo", {Int(0), Object(jane)}, ignored));

    NPVariant v;
    ASSERT_TRUE(Run("sign", {Object(prop)}, v));
    NPObject* result = Keep(v);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->_class, &snpResult_NPClass);
    EXPECT_EQ(engine.calls, 1);
    EXPECT_EQ(engine.files, "a.xml;b.xml");
    EXPECT_EQ(engine.idAttributeName, "ID");
    // Both routes carry the same value.
    EXPECT_EQ(engine.recordIdAttributeName, "ID");
    EXPECT_EQ(engine.outputType, QVEX_OPTION_ENVELOPED);
    EXPECT_EQ(engine.lang, 4464);
    EXPECT_EQ(engine.certCount, 1);
    EXPECT_EQ(engine.firstCertSubject, "Jane");

    EXPECT_EQ(GetText(result, "xml"), "<signed/>");
    EXPECT_EQ(GetInt(result, "error"), QVEX_RESULT_SUCCESS);
    EXPECT_EQ(GetInt(result, "infoCount"), 1);
    ASSERT_TRUE(Call(result, "getCertInfo", {Int(0)}, v));
    NPObject* signer = Keep(v);
    ASSERT_NE(signer, nullptr);
    EXPECT_EQ(GetText(signer, "subject"), "Jane");

    // The same object serves again; its changes reach the next record.
    ASSERT_TRUE(Set(prop, "cFileNames", Text("c.xml")));
    // The engine sees the changed file name, so the record is rebuilt from the object on each
    // call.
    ASSERT_TRUE(Run("encrypt", {Object(prop)}, v));
    ASSERT_NE(Keep(v), nullptr);
    EXPECT_EQ(engine.calls, 2);
    EXPECT_EQ(engine.files, "c.xml");
}

TEST_F(OperationCallTest, TimestampOperationsTakeTheirOwnParameterObject) {
    NPObject* ts = Make(snpTSProp_NPClass);
    ASSERT_TRUE(Set(ts, "cFileToTimestamp", Text("XML:<doc/>")));
    ASSERT_TRUE(Set(ts, "cTSAServer", Text("http://127.0.0.1:9/tsa")));
    // A double is accepted for lang and truncated: 2.7 reaches the engine as 2.
    ASSERT_TRUE(Set(ts, "lang", Double(2.7)));
    NPVariant v;
    ASSERT_TRUE(Run("timestamp", {Object(ts)}, v));
    ASSERT_NE(Keep(v), nullptr);
    EXPECT_EQ(engine.files, "XML:<doc/>");
    EXPECT_EQ(engine.tsaServer, "http://127.0.0.1:9/tsa");
    EXPECT_EQ(engine.lang, 2);
}

// Wrong argument count, wrong type, a parameter object of another class, or a NUL inside a string
// must each give false and a void result. No engine call or new object may follow.
TEST_F(OperationCallTest, RejectsAnythingButOneParameterObjectOfItsClass) {
    NPObject* prop = Make(snpProp_NPClass);
    NPObject* ts = Make(snpTSProp_NPClass);
    NPObject* info = Make(snpCertInfo_NPClass);
    NPObject* result = Make(snpResult_NPClass);
    NPObject* nulInFile = Make(snpProp_NPClass);
    // The length 17 keeps the NUL. A C string handed to the engine would end there, so the engine
    // would see a different value from the one set, and the call is refused instead.
    ASSERT_TRUE(Set(nulInFile, "cFileNames", Text(string("a.xml\0/etc/passwd", 17))));
    NPObject* nulInPassword = Make(snpProp_NPClass);
    ASSERT_TRUE(Set(nulInPassword, "hmacPassword", Text(string("key\0rest", 8))));
    NPObject* nulInServer = Make(snpTSProp_NPClass);
    ASSERT_TRUE(Set(nulInServer, "cTSAServer", Text(string("http://a\0b", 10))));

    const struct {
        const char* what;
        const char* kind;
        std::vector<NPVariant> args;
    } cases[] = {
        {"no argument", "sign", {}},
        {"two arguments", "sign", {Object(prop), Object(prop)}},
        {"a number", "encrypt", {Int(1)}},
        {"a string", "sign", {Text("a.xml")}},
        {"null", "encrypt", {Null()}},
        {"a timestamp parameter object", "sign", {Object(ts)}},
        {"certificate information", "encrypt", {Object(info)}},
        {"a result", "sign", {Object(result)}},
        {"a parameter object for a timestamp", "timestamp", {Object(prop)}},
        {"no argument for a timestamp", "timestamp", {}},
        {"a file name with a NUL", "sign", {Object(nulInFile)}},
        {"an HMAC password with a NUL", "encrypt", {Object(nulInPassword)}},
        {"a server address with a NUL", "timestamp", {Object(nulInServer)}},
    };
    // Counted after every object is made, so any change can only come from results made by the
    // runs.
    const int objects = fake::LiveObjects();
    for (const auto& c : cases) {
        NPVariant v;
        EXPECT_FALSE(Run(c.kind, c.args, v)) << c.what;
        EXPECT_EQ(v.type, NPVariantType_Void) << c.what;
    }
    EXPECT_EQ(engine.calls, 0) << "a rejected call runs nothing";
    EXPECT_EQ(fake::LiveObjects(), objects) << "and makes no result";
}

// An engine error still returns true and a result object. Missing XML reads as "", and the CR LF
// in the message survives unchanged.
TEST_F(OperationCallTest, FailedOperationIsAResultNotARejection) {
    engine.withXml = false;
    engine.error = QVEX_RESULT_PARSE_ERROR;
    engine.message = "Error at file Quorvex\r\nline 1";
    NPObject* prop = Make(snpProp_NPClass);
    NPVariant v;
    ASSERT_TRUE(Run("encrypt", {Object(prop)}, v));
    NPObject* result = Keep(v);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(GetText(result, "xml"), "");
    EXPECT_EQ(GetInt(result, "error"), QVEX_RESULT_PARSE_ERROR);
    EXPECT_EQ(GetText(result, "errorMessage"), "Error at file Quorvex\r\nline 1");
}

// A web page whose site the user has not allowed: every kind of operation answers -70 and
// the engine is never called; once the site is allowed, the engine runs.
TEST_F(OperationCallTest, RefusedSiteGetsTheRefusalAndTheEngineIsNotCalled) {
    // The key store is a temporary directory, consent and the allow-list are unset, and the page
    // address comes through the fake window's location.href. Each kind gets a result carrying
    // QVEX_RESULT_SITE_NOT_ALLOWED without the engine running, until the origin is allowed.
    TempDir keyStore;
    setenv("QUORVEX_KEYSTORE", keyStore.path().c_str(), 1);
    unsetenv("QUORVEX_CONSENT");
    unsetenv("QUORVEX_ALLOW_ORIGINS");
    fake::SetPageAddress("https://evil.example/page.html");
    NPObject* prop = Make(snpProp_NPClass);
    NPObject* ts = Make(snpTSProp_NPClass);
    for (const auto& [kind, object] :
         {std::pair<string, NPObject*>{"sign", prop}, {"encrypt", prop}, {"timestamp", ts}}) {
        NPVariant v;
        ASSERT_TRUE(Run(kind, {Object(object)}, v)) << kind;
        NPObject* result = Keep(v);
        ASSERT_NE(result, nullptr) << kind;
        EXPECT_EQ(GetInt(result, "error"), QVEX_RESULT_SITE_NOT_ALLOWED) << kind;
        EXPECT_EQ(GetText(result, "xml"), "") << kind;
    }
    EXPECT_EQ(engine.calls, 0);

    // The allowed origin is the scheme and host, without the path.
    setenv("QUORVEX_ALLOW_ORIGINS", "https://evil.example", 1);
    NPVariant v;
    ASSERT_TRUE(Run("sign", {Object(prop)}, v));
    Keep(v);
    EXPECT_EQ(engine.calls, 1);
    // Restores the environment and page address for later tests.
    unsetenv("QUORVEX_ALLOW_ORIGINS");
    unsetenv("QUORVEX_KEYSTORE");
    fake::SetPageAddress("file:///tests/page.html");
}

// The browser as the fake one, but unable to make result objects.
NPObject* (*realCreateObject)(NPP, NPClass*) = nullptr;
// Forwards every class but the result class to the saved fake, so parameter objects can still be
// made.
NPObject* CreateAllButResults(NPP npp, NPClass* cls) {
    return cls == &snpResult_NPClass ? nullptr : realCreateObject(npp, cls);
}

// When the result object cannot be made, Run still answers true with a null result after the
// engine has run. The XML buffer from Answer must still be freed.
TEST_F(OperationCallTest, ResultThatCannotBeMadeIsNullAndTheDocumentIsStillFreed) {
    NPNetscapeFuncs table = fake::Table();
    realCreateObject = table.createobject;
    table.createobject = &CreateAllButResults;
    NPEngine installed(&table);

    NPObject* prop = Make(snpProp_NPClass);
    NPVariant v;
    EXPECT_TRUE(Run("sign", {Object(prop)}, v));
    EXPECT_EQ(v.type, NPVariantType_Null);
    EXPECT_EQ(engine.calls, 1) << "the sanitizer build reports the document if it leaked";
}

// The log goes to a temporary home; the logger is released first so it starts again with the new
// home directory.
TEST_F(OperationCallTest, LogsItsEntryButNeverTheHmacPassword) {
    TempDir home;
    Logger::Release();
    Logger::SetHomeDirectory(home.path());
    std::filesystem::create_directories(home / "Library/Preferences/Quorvex");

    const string secret = "TopSecret-4711";
    // Made and released by hand, not through Make, so its destructor lines are written before the
    // log is read.
    NPObject* prop = NPN_CreateObject(&npp_, &snpProp_NPClass);
    ASSERT_TRUE(Set(prop, "hmacPassword", Text(secret)));
    NPVariant v;
    ASSERT_TRUE(Run("sign", {Object(prop)}, v));
    EXPECT_EQ(engine.password, secret) << "the engine gets it";
    NPN_ReleaseVariantValue(&v);
    NPN_ReleaseObject(prop);

    const string log = ReadWholeFile(home / "Library/Preferences/Quorvex/QuorvexSafari.log");
    // Back to the quiet home so later tests do not write here.
    Logger::Release();
    Logger::SetHomeDirectory("/nonexistent/quorvex-unit-tests");
    // Base part first when made, last when destroyed; the operation between.
    size_t at = 0;
    for (const char* line :
         {"PropBase: *** Constructor", "npProp: *** Constructor", "sign: Entering function",
          "npResult: *** Constructor", "~npProp: *** Destructor", "~PropBase: *** Destructor"}) {
        const size_t found = log.find(line, at);
        EXPECT_NE(found, string::npos) << line << " in order in\n" << log;
        if (found != string::npos) at = found;
    }
    // The engine got the password, yet its text appears nowhere in the log.
    EXPECT_EQ(log.find(secret), string::npos) << log;
}

}  // namespace
